#!/usr/bin/env bash
# Configures and builds into build/ (warnings are errors in CI): everything, or with --tool-only
# the program and the sample maker alone, without the test suites and their libraries.
#
#   tools/build.sh [--tool-only]
#
# It installs nothing: tools/install-deps.sh does (--tests for the suites).
set -euo pipefail
cd "$(dirname "$0")/.."
tests=ON
[ "${1:-}" = --tool-only ] && tests=OFF
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build -G Ninja -DVORN_WERROR="$werror" -DVORN_BUILD_TESTS="$tests" >/dev/null
cmake --build build
