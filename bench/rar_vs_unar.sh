#!/usr/bin/env bash
# Times the program's RAR extraction (build/rar_extract) against `unar` (Debian package unar) on
# the two timing archives, in alternating runs, both writing the member to a file in a
# temporary folder. Prints, per archive, the median wall time and the median CPU time
# (user + system) of each, the output rate, and unar's time divided by ours.
#
#   bench/rar_vs_unar.sh [build-dir] [rounds]       (default: build, 9 rounds)
set -euo pipefail
build=${1:-build}
rounds=${2:-9}
here=$(cd "$(dirname "$0")/.." && pwd)
extract=$(realpath "$build/rar_extract")
data="$here/tests/data/rar-bench"
command -v unar >/dev/null || { echo "unar is not installed (apt-get install unar)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-rar-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
# Runs a command and appends "wall cpu" in seconds to the file $1.
timed() {
  local out=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$work/t" "$@" >/dev/null
  awk '{printf "%s %.3f\n", $1, $2 + $3}' "$work/t" >>"$out"
}

printf "%-16s %-6s %9s %9s %10s\n" archive tool wall_s cpu_s MB/s_wall
for entry in "lz-32MiB.rar rom.bin 33554432" "audio2-8MiB.rar wave8.bin 8388608"; do
  read -r archive member size <<<"$entry"
  cat "$data/$archive" >/dev/null  # into the page cache
  : >"$work/ours"
  : >"$work/unar"
  for _ in $(seq "$rounds"); do
    rm -rf "$work/out"
    mkdir "$work/out"
    timed "$work/ours" "$extract" "$data/$archive" "$member" "$work/out/$member"
    rm -rf "$work/out"
    mkdir "$work/out"
    timed "$work/unar" unar -q -f -o "$work/out" "$data/$archive"
  done
  oursWall=$(cut -d' ' -f1 "$work/ours" | median)
  oursCpu=$(cut -d' ' -f2 "$work/ours" | median)
  unarWall=$(cut -d' ' -f1 "$work/unar" | median)
  unarCpu=$(cut -d' ' -f2 "$work/unar" | median)
  awk -v a="$archive" -v s="$size" -v ow="$oursWall" -v oc="$oursCpu" -v uw="$unarWall" \
    -v uc="$unarCpu" 'BEGIN {
      printf "%-16s %-6s %9.3f %9.3f %10.0f\n", a, "vorn", ow, oc, s / ow / 1e6
      printf "%-16s %-6s %9.3f %9.3f %10.0f\n", a, "unar", uw, uc, s / uw / 1e6
      printf "%-16s ratio unar/vorn: wall %.2f, cpu %.2f\n", a, uw / ow, uc / oc
    }'
done
