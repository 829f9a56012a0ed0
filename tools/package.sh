#!/usr/bin/env bash
# Makes the packages: the Debian package of the tool in build/ (vornn64_VERSION_ARCH.deb) and,
# where the Windows cross build is configured (build-win/, by tools/build-windows.sh), the zip
# of the Windows program folder in build-win/. A build/ already configured keeps its
# configuration (with or without the tests); otherwise the tool alone is configured and built.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh --package
[ -f build/CMakeCache.txt ] || bash tools/build.sh --tool-only
cmake --build build
# The package test takes the one package in build/: an older version's must not stay.
rm -f build/vornn64_*.deb
(cd build && cpack -G DEB)
if [ -f build-win/CMakeCache.txt ]; then
  cmake --build build-win -j2
  rm -f build-win/VornN64-*.zip
  (cd build-win && cpack -G ZIP)
fi
