#!/usr/bin/env bash
# Builds the ARM64 Linux program and runs its unit tests and the end-to-end suite under
# qemu-user, twice: with the processor's fast CRC paths (qemu's "max" processor has the CRC32
# instructions and PMULL), and with them taken away (VORN_CRC_PATH=portable: no processor qemu
# emulates lacks them). Then the unit tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer: the native sanitizer suite never compiles the ARM64 CRC paths, nor
# runs the rest where char is unsigned.
# Needs the native build in build/. Skipped, with one line saying so, where the cross tools
# cannot be installed.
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
unset VORN_CRC_PATH

# LeakSanitizer cannot work under qemu-user.
echo "== ARM64 unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
sanitized=0
bash tools/build-arm64.sh --sanitize || sanitized=$?
if [ "$sanitized" -eq 2 ]; then
  echo "ARM64 sanitizer run skipped: the arm64 sanitizer runtimes are not installed"
elif [ "$sanitized" -ne 0 ]; then
  rc=$sanitized
else
  ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:allocator_may_return_null=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-arm64-asan --output-on-failure -j "$(nproc)" -R '^vorn_tests[.]' ||
    rc=$?
fi
exit "$rc"
