#!/usr/bin/env bash
# Builds everything and runs every test. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh --tests --windows
bash tools/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
# The Windows build, cross-compiled and run under Wine (skipped with one line where the cross
# tools could not be installed).
bash tools/test-windows.sh
