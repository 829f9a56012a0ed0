#!/usr/bin/env bash
# Configures and builds into build/ (warnings are errors in CI).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build -G Ninja -DVORN_WERROR="$werror" >/dev/null
cmake --build build
