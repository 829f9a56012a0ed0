#!/usr/bin/env bash
# Cross-builds the Windows program into build-win/ (VornN64.exe with zlib1.dll beside it) and
# its unit tests. Needs the native build in build/ for two helpers that run on this machine.
# The compression libraries linked into the program are built first, into build-win-libs/ (see
# tools/build-windows-libs.sh). Exits 2 without building when the cross tools (with Debian's
# MinGW libgcrypt) are not installed or Debian's sources of those libraries cannot be had.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || [ ! -d /usr/src/googletest ] ||
   [ ! -f /usr/x86_64-w64-mingw32/lib/libgcrypt.a ]; then
  exit 2
fi
bash tools/build-windows-libs.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DVORN_WERROR="$werror" -DVORN_HOST_EMBED_CATALOGUE="$PWD/build/embed_catalogue" \
  -DVORN_HOST_E2E="$PWD/build/vorn_e2e" -DVORN_WINDOWS_LIBS="$PWD/build-win-libs/prefix" >/dev/null
cmake --build build-win -j2
