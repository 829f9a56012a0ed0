#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when any is missing.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libbenchmark-dev zlib1g-dev zlib1g gzip)
# The Windows build: MinGW-w64 (posix threads), zlib for it, GoogleTest's sources, and Wine to
# run the tests. Wanted, not needed: where they cannot be installed the Windows tests are skipped.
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
mapfile -t missing < <(missing_of "${windows_packages[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  install "${missing[@]}" >/dev/null || echo "Could not install ${missing[*]}: no Windows build"
fi
