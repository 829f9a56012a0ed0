#!/usr/bin/env bash
# Times whole runs of the program over a folder of 24 images of 32 MiB held in the page cache,
# against `cat` of the same files to /dev/null, in alternating runs. Prints the median times and
# their ratio for each keyword set.
#
#   bench/whole_run.sh [build-dir] [rounds]       (default: build, 7 rounds)
set -euo pipefail
build=${1:-build}
rounds=${2:-7}
program=$(realpath "$build/VornN64")
work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/coll"
cp "$program" "$work/bin/VornN64"
# Images: random bytes under a big-endian header word, in the three stored orders.
for i in $(seq -w 1 24); do
  head -c $((32 << 20)) /dev/urandom >"$work/coll/img$i.z64"
  case $((10#$i % 3)) in
    0) header='\x80\x37\x12\x40' ;;
    1) header='\x37\x80\x40\x12' ;;
    2) header='\x40\x12\x37\x80' ;;
  esac
  printf "$header" | dd of="$work/coll/img$i.z64" bs=4 count=1 conv=notrunc status=none
done
cat "$work"/coll/*.z64 >/dev/null  # into the page cache

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

measure() {
  local label=$1
  shift
  local cats=() runs=()
  for _ in $(seq "$rounds"); do
    t0=$(now)
    cat "$work"/coll/*.z64 >/dev/null
    t1=$(now)
    (cd "$work/coll" && "$work/bin/VornN64" "$@" >/dev/null 2>&1 </dev/null)
    t2=$(now)
    rm -f "$work"/coll/N64*.txt "$work"/bin/VornN64.db
    cats+=("$(awk "BEGIN {print $t1 - $t0}")")
    runs+=("$(awk "BEGIN {print $t2 - $t1}")")
  done
  c=$(printf '%s\n' "${cats[@]}" | median)
  r=$(printf '%s\n' "${runs[@]}" | median)
  printf '%-14s cat %.3f s   VornN64 %.3f s   ratio %.2f\n' "$label" "$c" "$r" "$(awk "BEGIN {print $r / $c}")"
}

echo "24 images of 32 MiB, $rounds alternating rounds, medians:"
measure "scan quiet" scan quiet
measure "list" list
measure "list nodb" list nodb
