#!/usr/bin/env bash
# The Debian package as a user gets it (run by CI): tools/package.sh makes it, dpkg installs it
# on this machine, and the installed program runs as an unprivileged user, in a home of its own,
# over a fresh copy of the sample collection, twice: `vornn64 list` both times. The second run
# must take in the first run's rows from the database the first one wrote in the user's state
# folder, and nothing may be written beside the program. The installed manual page must render
# without warnings and the completion must load under both names; then the package is removed
# and none of its files may be left. Every check is reported; any failed one fails the script.
#
# Needs root (or sudo) for dpkg, useradd and setpriv. It stops at once where vornn64 is
# installed already, which it would replace and remove.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
user=vorntest

if dpkg-query -W -f='${Status}' vornn64 2>/dev/null | grep -q 'install ok installed'; then
  echo "vornn64 is installed on this machine: this test would replace and remove it" >&2
  exit 1
fi

bash tools/package.sh
debs=(build/vornn64_*.deb)
deb=${debs[0]}

failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

work=$(mktemp -d)
installed=false
cleanup() {
  if $installed; then $sudo dpkg -r vornn64 >/dev/null || true; fi
  $sudo rm -rf "$work"
}
trap cleanup EXIT

echo "== dpkg -i $deb"
$sudo dpkg -i "$deb"
installed=true
mapfile -t files < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|')
bin_before=$(ls -la --time-style=full-iso /usr/bin)

id -u "$user" >/dev/null 2>&1 || $sudo useradd -m "$user"
uid=$(id -u "$user")
gid=$(id -g "$user")
build/make_sample "$work/collection" >/dev/null
mkdir -p "$work/home"
$sudo chown -R "$uid:$gid" "$work"
# The installed program as the user, in the collection, with nothing of this shell's environment.
run_list() {
  (cd "$work/collection" &&
   $sudo setpriv --reuid="$uid" --regid="$gid" --init-groups \
     env -i HOME="$work/home" PATH=/usr/bin:/bin LANG=C.UTF-8 vornn64 list \
     </dev/null >"$work/$1.out" 2>"$work/$1.err")
}
prints() { grep -qF -- "$2" "$work/$1"; }
prints_nothing_of() { ! grep -qE -- "$2" "$work/$1"; }

echo "== vornn64 list, twice, as $user"
check "the first run ends well" run_list first
check "the first run has no database yet" prints_nothing_of first.out "Found VornN64.db"
check "the first run reads the installed grouping file" \
  prints_nothing_of first.out "VornInfo.cfg Using Defaults"
check "the first run writes the Have list in the collection" test -s "$work/collection/N64Have.txt"
check "the first run writes everything it means to" \
  prints_nothing_of first.err "Cannot write|Using default log"
state=$work/home/.local/state/vornn64
check "the database is in the user's state folder" test -s "$state/VornN64.db"
check "the state folder is the user's alone (0700)" test "$(stat -c %a "$state" 2>/dev/null)" = 700
check "the second run ends well" run_list second
check "the second run reads the first run's rows" \
  prints second.out "Found VornN64.db, Ignoring N64Have"
check "the second run writes everything it means to" \
  prints_nothing_of second.err "Cannot write|Using default log"
check "nothing is written beside the program" \
  test "$(ls -la --time-style=full-iso /usr/bin)" = "$bin_before"
for name in first second; do
  sed "s/^/  $name run: /" "$work/$name.out" "$work/$name.err" | head -n 40
done

echo "== the manual page and the completion"
page=/usr/share/man/man1/vornn64.1.gz
check "man finds the page" test "$(man -w vornn64 2>/dev/null)" = "$page"
man --warnings -E UTF-8 -l "$page" >/dev/null 2>"$work/man.err"
check "the page renders without warnings" test ! -s "$work/man.err"
cat "$work/man.err"
for name in vornn64 VornN64; do
  check "the completion loads under the name $name" \
    bash -c "source /usr/share/bash-completion/completions/$name && complete -p $name >/dev/null"
done

echo "== dpkg -r vornn64"
$sudo dpkg -r vornn64
installed=false
gone() {
  local file left=0
  for file in "${files[@]}"; do
    if [ -e "$file" ] || [ -L "$file" ]; then
      echo "  left: $file"
      left=1
    fi
  done
  return "$left"
}
check "the package's ${#files[@]} files are gone" gone

if [ "$failures" -gt 0 ]; then
  echo "The package test: $failures checks FAILED"
  exit 1
fi
echo "The package test: every check passed"
