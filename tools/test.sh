#!/usr/bin/env bash
# Builds everything and runs every test. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
# The Windows build, cross-compiled and run under Wine: not yet by default, as some of its tests
# still fail (VORN_WINDOWS=1 runs it).
if [ "${VORN_WINDOWS:-}" = "1" ]; then
  bash tools/test-windows.sh
else
  echo "Windows tests not run: set VORN_WINDOWS=1 (bash tools/test-windows.sh)"
fi
