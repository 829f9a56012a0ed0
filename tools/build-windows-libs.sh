#!/usr/bin/env bash
# Cross-builds the libraries the Windows program links statically (the compression libraries
# liblzma, libzstd and libbz2, and the XML parser pugixml) from Debian's source packages, as
# static libraries only, into build-win-libs/prefix (include/ and lib/). Called by
# tools/build-windows.sh before it configures.
#
# Each package is built once: build-win-libs/PACKAGE.stamp records the newest version Debian
# offers, the version built (an older one when the archive cannot serve the newest) and this
# script's hash; while all three hold, the package is not fetched again.
#
# Exits 2 without building where apt-get source cannot work (dpkg-dev or the deb-src index
# missing: tools/install-deps.sh --windows sets both up), 1 when a fetch or a build fails.
set -euo pipefail
recipe=$(sha256sum "$0" | cut -c1-16)
cd "$(dirname "$0")/.."
root=$PWD/build-win-libs
prefix=$root/prefix
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
host=x86_64-w64-mingw32
cflags="-O2 -DNDEBUG"

# The builds, each run in its unpacked source, install into the prefix: liblzma by its CMake
# build (the library target alone), libzstd and libbz2 by their Makefiles, pugixml by its CMake
# build (the static library alone). They run where errexit does not apply, hence the chains.
build_xz-utils() {
  cmake -S . -B _build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$cflags" \
    -DCMAKE_INSTALL_PREFIX="$prefix" &&
    cmake --build _build --target liblzma -j2 &&
    cmake --install _build --component liblzma_Development
}
build_libzstd() {
  make -C lib -j2 libzstd.a CC="$host-gcc-posix" AR="$host-ar" CFLAGS="$cflags" &&
    cp lib/libzstd.a "$prefix/lib/" &&
    cp lib/zstd.h lib/zstd_errors.h lib/zdict.h "$prefix/include/"
}
build_bzip2() {
  # On Windows bzlib.h includes windows.h (whose macros would reach every file that includes
  # bzlib.h) for a WINAPI that is the default convention on x86-64 and for loading libbz2.dll;
  # the static library is declared as everywhere else.
  sed -i 's|^#ifdef _WIN32$|#if 0 /* static library: no windows.h, no DLL imports */|' bzlib.h &&
    grep -q '^#if 0 /\* static library' bzlib.h &&
    make -j2 libbz2.a CC="$host-gcc-posix" AR="$host-ar" RANLIB="$host-ranlib" CFLAGS="$cflags" &&
    cp libbz2.a "$prefix/lib/" &&
    cp bzlib.h "$prefix/include/"
}
build_pugixml() {
  cmake -S . -B _build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBUILD_SHARED_LIBS=OFF \
    -DPUGIXML_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="$cflags" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_INSTALL_INCLUDEDIR=include &&
    cmake --build _build --target pugixml-static -j2 &&
    cmake --install _build --component Development
}

# Source versions offered, newest first.
versions() {
  { apt-cache showsrc --only-source "$1" 2>/dev/null || true; } | sed -n 's/^Version: //p' |
    sort -urV
}

# fetch PACKAGE: the newest version the archive serves, unpacked with Debian's patches into
# build-win-libs/PACKAGE; prints the version.
fetch() {
  local v
  mkdir -p "$root/download"
  for v in $(versions "$1"); do
    rm -f "$root/download/$1"_*
    if (cd "$root/download" && apt-get source --download-only -qq "$1=$v") >&2; then
      rm -rf "${root:?}/$1"
      dpkg-source -q -x "$root/download/$1_${v#*:}.dsc" "$root/$1" >&2 || return 1
      echo "$v"
      return 0
    fi
    echo "($1 $v could not be fetched; trying an older version)" >&2
  done
  return 1
}

mkdir -p "$prefix/include" "$prefix/lib"
for package in xz-utils libzstd bzip2 pugixml; do
  stamp=$root/$package.stamp
  log=$root/$package.log
  newest=$(versions "$package" | sed -n 1p)
  if [ -z "$newest" ]; then
    [ -f "$stamp" ] && continue  # no source index now: keep the one built before
    echo "No Debian source of $package (no deb-src index?): no libraries for Windows" >&2
    exit 2
  fi
  wanted="" built_recipe=""
  read -r wanted built built_recipe 2>/dev/null <"$stamp" || true
  [ "$wanted" = "$newest" ] && [ "$built_recipe" = "$recipe" ] && continue
  if ! command -v dpkg-source >/dev/null; then
    echo "dpkg-source (package dpkg-dev) is not installed: no libraries for Windows" >&2
    exit 2
  fi
  echo "Building $package $newest for Windows (log: build-win-libs/$package.log)"
  if ! built=$(fetch "$package" 2>"$log"); then
    echo "Fetching $package's source failed; the end of build-win-libs/$package.log:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
  if ! (cd "$root/$package" && "build_$package") >>"$log" 2>&1; then
    echo "Building $package $built failed; the end of build-win-libs/$package.log:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
  echo "$newest $built $recipe" >"$stamp"
done
