#!/usr/bin/env bash
# Cross-builds the ARM64 Linux program into build-arm64/ (see cmake/aarch64-linux-gnu.cmake) and
# its unit tests; with --sanitize, the unit tests alone under AddressSanitizer and
# UndefinedBehaviorSanitizer into build-arm64-asan/. Needs the native build in build/ for the
# catalogue generator and the end-to-end suite, which run on this machine.
#
#   tools/build-arm64.sh [--sanitize]
#
# libgcrypt's and libgpg-error's development packages exist for one architecture at a time (each
# ships a config program): the arm64 ones are unpacked, not installed, into build-arm64-libs/,
# and the program links the arm64 runtime library that multiarch installs
# (tools/install-deps.sh --arm64).
#
# Exits 2 without building when the cross compiler, qemu-user or the arm64 libraries are not
# installed, or the two packages cannot be fetched.
set -euo pipefail
cd "$(dirname "$0")/.."
multiarch=/usr/lib/aarch64-linux-gnu
for need in /usr/bin/aarch64-linux-gnu-g++ "$multiarch/libzstd.so" "$multiarch/liblzma.so" \
            "$multiarch/libbz2.so" "$multiarch/libpugixml.a" "$multiarch/libgcrypt.so.20" \
            "$multiarch/libz.so" "$multiarch/libgtest.a"; do
  [ -e "$need" ] || exit 2
done
command -v qemu-aarch64 >/dev/null || exit 2
folder=build-arm64
options=()
targets=()
if [ "${1:-}" = --sanitize ]; then
  [ -e "$multiarch/libasan.so.8" ] && [ -e "$multiarch/libubsan.so.1" ] || exit 2
  folder=build-arm64-asan
  options=(-DVORN_SANITIZE=ON)
  targets=(--target vorn_tests)
fi

# The headers of libgcrypt and libgpg-error for arm64, in one include folder; fetched again when
# Debian's versions change.
libs=$PWD/build-arm64-libs
stamp=$(apt-cache policy libgcrypt20:arm64 libgpg-error0:arm64 | grep Installed | tr -d ' \n')
if [ "$(cat "$libs/stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$libs"
  mkdir -p "$libs/debs" "$libs/root" "$libs/include"
  (cd "$libs/debs" && apt-get download -qq -o APT::Sandbox::User=root libgcrypt20-dev:arm64 \
    libgpg-error-dev:arm64) || exit 2
  for deb in "$libs"/debs/*.deb; do
    dpkg-deb -x "$deb" "$libs/root"
  done
  cp "$libs/root/usr/include/gcrypt.h" "$libs"/root/usr/include/aarch64-linux-gnu/gpg*.h \
    "$libs/include/"
  echo "$stamp" >"$libs/stamp"
fi

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B "$folder" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DVORN_WERROR="$werror" -DVORN_HOST_EMBED_CATALOGUE="$PWD/build/embed_catalogue" \
  -DVORN_HOST_E2E="$PWD/build/vorn_e2e" -DVORN_GCRYPT_INCLUDE_DIR="$libs/include" \
  -DVORN_GCRYPT_LIBRARY="$multiarch/libgcrypt.so.20" "${options[@]}" >/dev/null
cmake --build "$folder" -j2 "${targets[@]}"
