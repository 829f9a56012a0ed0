#!/usr/bin/env bash
# Builds the ARM64 Linux program and runs its unit tests and the end-to-end suite under
# qemu-user, twice: with the processor's fast CRC paths (qemu's "max" processor has the CRC32
# instructions and PMULL), and with them taken away (VORN_CRC_PATH=portable: no processor qemu
# emulates lacks them). Needs the native build in build/. Skipped, with one line saying so,
# where the cross tools cannot be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
rc=0
bash tools/build-arm64.sh || rc=$?
if [ "$rc" -eq 2 ]; then
  echo "ARM64 tests skipped: the cross compiler, qemu-user or the arm64 libraries are not" \
    "installed"
  exit 0
fi
[ "$rc" -eq 0 ] || exit "$rc"

export QEMU_CPU=max
rc=0
for crc_path in fast portable; do
  echo "== ARM64 tests, CRC paths: $crc_path"
  if [ "$crc_path" = portable ]; then
    export VORN_CRC_PATH=portable
  else
    unset VORN_CRC_PATH
  fi
  ctest --test-dir build-arm64 --output-on-failure -j "$(nproc)" || rc=$?
done
exit "$rc"
