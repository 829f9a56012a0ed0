#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, those of the groups asked for
# that are missing. The build scripts install nothing themselves; the README's two commands and
# CI call this first.
#
#   tools/install-deps.sh [--tests] [--windows] [--arm64] [--fuzz] [--package]
#
#   (always)   the program and the sample maker: CMake, Ninja, g++, zlib, liblzma, libzstd, libbz2,
#              pugixml, libgcrypt
#   --tests    the test suites and the benchmarks: GoogleTest, Google Benchmark, and 7-Zip, zstd
#              and bsdtar, the reference decoders of the benchmarks
#   --windows  the Windows build and its tests under Wine, with the --tests group (the Windows
#              end-to-end suite is this machine's), and Debian's sources of liblzma, libzstd,
#              libbz2 and pugixml with what tools/build-windows-libs.sh needs to cross-build them,
#              and Debian's MinGW builds of libgcrypt and libgpg-error.
#              Wanted, not needed: where they cannot be installed, this says so and the Windows
#              tests are skipped.
#   --arm64    the ARM64 Linux build and its tests under qemu-user, with the --tests group (the
#              ARM64 end-to-end suite is this machine's): the cross compiler, qemu-user, and the
#              arm64 builds of the libraries (Debian's multiarch: the arm64 architecture is
#              added to dpkg's). Wanted, not needed, as for --windows.
#   --fuzz     clang and libFuzzer's runtime, for tools/fuzz.sh and tools/sanitize.sh, with the
#              --tests group (the sanitizer suite is the whole test suite)
#   --package  the Debian package and its test (tools/package.sh, tools/test-package.sh):
#              dpkg-shlibdeps and file for CPack, man and groff to check the manual page
set -euo pipefail

tests=false
windows=false
arm64=false
fuzz=false
package=false
for group in "$@"; do
  case $group in
    --tests) tests=true ;;
    --windows) windows=true tests=true ;;
    --arm64) arm64=true tests=true ;;
    --fuzz) fuzz=true tests=true ;;
    --package) package=true ;;
    *)
      echo "usage: tools/install-deps.sh [--tests] [--windows] [--arm64] [--fuzz] [--package]" >&2
      exit 2
      ;;
  esac
done

packages=(cmake ninja-build g++ zlib1g-dev zlib1g gzip liblzma-dev libzstd-dev libbz2-dev
          libpugixml-dev libgcrypt20-dev)
$tests && packages+=(libgtest-dev libbenchmark-dev 7zip zstd libarchive-tools)
$fuzz && packages+=(clang)
$package && packages+=(dpkg-dev file man-db groff-base)
# The Windows build: MinGW-w64 (posix threads), zlib, libgcrypt and libgpg-error for it,
# GoogleTest's sources, Wine to run the tests, and dpkg-dev for apt-get source and make for the
# codec libraries' own builds.
windows_packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev libgcrypt-mingw-w64-dev
                  libgpg-error-mingw-w64-dev googletest wine64 wine dpkg-dev make)
# The ARM64 build: the cross compiler, qemu-user to run what it builds, and the arm64 libraries
# the program and the tests link, with the sanitizers' runtimes. libgcrypt's and libgpg-error's development packages cannot sit
# beside this machine's: only their runtime libraries are installed here, and
# tools/build-arm64.sh unpacks the headers.
arm64_packages=(g++-aarch64-linux-gnu qemu-user libc6:arm64 zlib1g-dev:arm64 liblzma-dev:arm64
                libzstd-dev:arm64 libbz2-dev:arm64 libpugixml-dev:arm64 libgcrypt20:arm64
                libgpg-error0:arm64 libgtest-dev:arm64 libasan8:arm64 libubsan1:arm64)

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

# apt-get source reads Debian's source index. A machine whose entries are binary only gets deb-src
# twins of its Debian entries, in a file of their own; then the index is fetched.
add_source_index() {
  local lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list
               /etc/apt/sources.list.d/*.sources)
  if ! grep -qsE '^(deb-src|Types:.*deb-src)' "${lists[@]}"; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      echo "Adding Debian's source index: /etc/apt/sources.list.d/debian-src.sources"
      sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        $sudo tee /etc/apt/sources.list.d/debian-src.sources >/dev/null || return 1
    elif [ -f /etc/apt/sources.list ]; then
      echo "Adding Debian's source index: /etc/apt/sources.list.d/debian-src.list"
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
        $sudo tee /etc/apt/sources.list.d/debian-src.list >/dev/null || return 1
    fi
  fi
  $sudo apt-get update -qq
}

if $windows; then
  mapfile -t missing < <(missing_of "${windows_packages[@]}")
  if [ ${#missing[@]} -gt 0 ]; then
    install "${missing[@]}" >/dev/null || echo "Could not install ${missing[*]}: no Windows build"
  fi
  # Debian has no MinGW builds of the codec libraries and pugixml: the Windows build makes them
  # from Debian's source packages (tools/build-windows-libs.sh).
  if ! apt-cache showsrc xz-utils 2>/dev/null | grep -q '^Package:'; then
    add_source_index || echo "Could not fetch Debian's source index: no Windows build"
  fi
fi

if $arm64; then
  mapfile -t missing < <(missing_of "${arm64_packages[@]}")
  if [ ${#missing[@]} -gt 0 ]; then
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
      echo "Adding the arm64 architecture to dpkg's"
      $sudo dpkg --add-architecture arm64
      updated=false
    fi
    install "${missing[@]}" >/dev/null || echo "Could not install ${missing[*]}: no ARM64 build"
  fi
fi
