#!/usr/bin/env bash
# Times scan and list runs over a solid RAR archive against the same members in a non-solid one,
# in alternating runs, and prints the median times and their ratio (solid / non-solid). Two
# sets: 32 images of 1 MiB, LZ-coded, and 24 images of 1 MiB coded as literals only. Every
# member is read in both runs (their CRCs are no catalogue checksums); a solid archive read
# member by member from its start would take time growing with the square of the member count.
#
#   RAR20ENC=path/to/rar20enc.py bench/rar_solid.sh [build-dir] [rounds]
#                                                  (default: build, 5 rounds)
#
# rar20enc.py is the team's RAR 2.0 writer (shared tools, tools/rar20enc/); making the archives
# takes a minute or two.
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
encoder=${RAR20ENC:?set RAR20ENC to the path of rar20enc.py}
program=$(realpath "$build/VornN64")
work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-rar-solid-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin"
cp "$program" "$work/bin/VornN64"
# Images shaped like cartridges (a big-endian header word, then 4 KiB blocks of random bytes, of
# one byte value, or copies of an earlier block), into a solid and a non-solid archive, each in a
# folder of its own.
python3 - "$encoder" "$work" <<'PY'
import os, random, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[1])))
import rar20enc
work = sys.argv[2]

def image(seed):
    rng = random.Random(seed)
    blocks = [b'\x80\x37\x12\x40' + rng.randbytes(4092)]
    for _ in range(255):
        kind = rng.randrange(3)
        blocks.append(rng.randbytes(4096) if kind == 0 else
                      bytes([rng.randrange(256)]) * 4096 if kind == 1 else
                      rng.choice(blocks))
    return b''.join(blocks)

for label, count, mode in (('lz32', 32, 'lz'), ('lit24', 24, 'lit')):
    images = [image(1000 * count + i) for i in range(count)]
    for solid in (True, False):
        folder = os.path.join(work, '%s-%s' % (label, 'solid' if solid else 'plain'))
        os.makedirs(folder)
        members = [rar20enc.Member('img%02d.z64' % i, data, mode=mode)
                   for i, data in enumerate(images)]
        with open(os.path.join(folder, 'set.rar'), 'wb') as f:
            f.write(rar20enc.build_archive(members, solid=solid))
PY
cat "$work"/*/set.rar >/dev/null  # into the page cache

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
# run FOLDER KEYWORD...: prints the seconds one run takes.
run() {
  local folder=$1
  shift
  local t0 t1
  t0=$(now)
  (cd "$folder" && "$work/bin/VornN64" "$@" >/dev/null 2>&1 </dev/null)
  t1=$(now)
  rm -f "$folder"/N64*.txt "$folder"/Vorn_*.txt "$work"/bin/VornN64.db
  awk "BEGIN {print $t1 - $t0}"
}
# measure LABEL SET KEYWORD...
measure() {
  local label=$1 set=$2
  shift 2
  local solids=() plains=()
  for _ in $(seq "$rounds"); do
    solids+=("$(run "$work/$set-solid" "$@")")
    plains+=("$(run "$work/$set-plain" "$@")")
  done
  s=$(printf '%s\n' "${solids[@]}" | median)
  p=$(printf '%s\n' "${plains[@]}" | median)
  printf '%-22s non-solid %.3f s   solid %.3f s   ratio %.2f\n' "$label" "$p" "$s" "$(awk "BEGIN {print $s / $p}")"
}

echo "One archive of 1 MiB images, solid against non-solid, $rounds alternating rounds, medians:"
measure "32 LZ, scan quiet" lz32 scan quiet
measure "32 LZ, list nodb" lz32 list nodb
measure "24 literal, scan quiet" lit24 scan quiet
measure "24 literal, list nodb" lit24 list nodb
