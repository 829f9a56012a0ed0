#!/usr/bin/env bash
# Builds the Windows program and runs its unit tests and the end-to-end suite under Wine.
# Skipped, with one line saying so, where the cross tools or Wine are not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
  echo "Windows tests skipped: Wine is not installed"
  exit 0
fi
rc=0
bash tools/build-windows.sh || rc=$?
if [ "$rc" -eq 2 ]; then
  echo "Windows tests skipped: MinGW-w64, the GoogleTest sources or the codec libraries' sources" \
    "are not installed"
  exit 0
fi
[ "$rc" -eq 0 ] || exit "$rc"

# Wine's server would inherit CTest's pipes and hold up every test: it is started apart, with
# its streams on /dev/null, and stopped at the end.
export WINEPREFIX="$PWD/build-win/wineprefix" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
# A server already running for the prefix (another run's) is used and left running.
if wineserver -p </dev/null >/dev/null 2>&1; then
  trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
fi
wine wineboot </dev/null >/dev/null 2>&1
# Drive H, home of the copy-out folder "h:\temp", is a folder of the prefix's own.
mkdir -p "$WINEPREFIX/drive_h"
ln -sfn ../drive_h "$WINEPREFIX/dosdevices/h:"
# The unit tests first, then the end-to-end runs (one at a time): both may use drive C.
rc=0
ctest --test-dir build-win --output-on-failure -j "$(nproc)" -E '^wine\.' || rc=$?
ctest --test-dir build-win --output-on-failure -R '^wine\.' || rc=$?
exit "$rc"
