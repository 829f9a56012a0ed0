#!/usr/bin/env bash
# Builds the program and the whole test suite with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-fuzz, beside the fuzz targets, which share the
# instrumented library) and runs every test. Exits non-zero on any failure or sanitizer report.
# clang and libFuzzer come from tools/install-deps.sh --fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/fuzz.sh --build-only
cmake --build build-fuzz --target vorn_tests vorn_e2e VornN64 VornN64_nozlib
# Any report ends the process with an error; leaks are reported at exit.
# A failed allocation comes back as none, as the program expects of its nothrow allocations.
export ASAN_OPTIONS=abort_on_error=0:detect_leaks=1:halt_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The end-to-end suite runs once, with read-ahead threads (the native suite also runs it without).
ctest --test-dir build-fuzz --output-on-failure -j "$(nproc)" -E '[.]one_thread$'
