#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, those of the groups asked for
# that are missing. The build scripts install nothing themselves; the README's two commands and
# CI call this first.
#
#   tools/install-deps.sh [--tests] [--windows] [--fuzz]
#
#   (always)   the program and the sample maker: CMake, Ninja, g++, zlib
#   --tests    the test suites and the benchmarks: GoogleTest, Google Benchmark
#   --windows  the Windows build and its tests under Wine, with the --tests group (the Windows
#              end-to-end suite is this machine's). Wanted, not needed: where they cannot be
#              installed, this says so and the Windows tests are skipped.
#   --fuzz     clang and libFuzzer's runtime, for tools/fuzz.sh and tools/sanitize.sh, with the
#              --tests group (the sanitizer suite is the whole test suite)
set -euo pipefail

tests=false
windows=false
fuzz=false
for group in "$@"; do
  case $group in
    --tests) tests=true ;;
    --windows) windows=true tests=true ;;
    --fuzz) fuzz=true tests=true ;;
    *)
      echo "usage: tools/install-deps.sh [--tests] [--windows] [--fuzz]" >&2
      exit 2
      ;;
  esac
done

packages=(cmake ninja-build g++ zlib1g-dev zlib1g gzip)
$tests && packages+=(libgtest-dev libbenchmark-dev)
$fuzz && packages+=(clang)
# The Windows build: MinGW-w64 (posix threads), zlib for it, GoogleTest's sources, and Wine to
# run the tests.
windows_packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine64 wine)

missing_of() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
updated=false
install() {
  echo "Installing: $*"
  $updated || $sudo apt-get update -qq
  updated=true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$@"
}

mapfile -t missing < <(missing_of "${packages[@]}")
[ ${#missing[@]} -eq 0 ] || install "${missing[@]}"

# libFuzzer's runtime comes with clang's compiler-rt, a package of its own on some releases:
# installed when clang cannot link a fuzz target without it.
if $fuzz; then
  probe=$(mktemp -d)
  trap 'rm -rf "$probe"' EXIT
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
    >"$probe/probe.cc"
  if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cc" -o "$probe/probe" \
       2>/dev/null; then
    install "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"
  fi
fi

if $windows; then
  mapfile -t missing < <(missing_of "${windows_packages[@]}")
  if [ ${#missing[@]} -gt 0 ]; then
    install "${missing[@]}" >/dev/null || echo "Could not install ${missing[*]}: no Windows build"
  fi
fi
