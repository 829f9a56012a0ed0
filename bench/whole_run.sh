#!/usr/bin/env bash
# Times whole runs of the program over a folder of 24 images of 32 MiB held in the page cache,
# against `cat` of the same files to /dev/null, in alternating runs. Prints the median times and
# their ratio for each keyword set. Then the same for ZIP archives: a list run over 24 archives
# whose members' stored CRCs are catalogue checksums (it must not touch the members' data),
# against `cat` of the archives; and a scan run over 12 deflated archives against `unzip -p` of
# the same archives. Then a listd walk over 100,000 small files that are no images, against
# `find -type f`.
#
#   bench/whole_run.sh [build-dir] [rounds] [part]   (default: build, 7 rounds, every part;
#                                                     part "walk" times the walk alone)
set -euo pipefail
build=${1:-build}
rounds=${2:-7}
part=${3:-all}
program=$(realpath "$build/VornN64")
work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/coll"
cp "$program" "$work/bin/VornN64"
# 100,000 small files that are no images, in 100 folders.
python3 - "$work/walk" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(100):
    folder = os.path.join(root, 'd%03d' % d)
    os.makedirs(folder)
    for f in range(1000):
        with open(os.path.join(folder, 'note%04d.txt' % f), 'w') as out:
            out.write('x')
PY
if [ "$part" != walk ]; then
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

# Archives for the list run: each holds one stored 32 MiB image whose CRC-32, in the local and
# the central header, is patched to a catalogue checksum.
mkdir -p "$work/zipcoll"
root=$(cd "$(dirname "$0")/.." && pwd)
mapfile -t crcs < <(cut -c1-8 "$root/data/catalogue_rows.txt" | head -n 24)
for i in $(seq 0 23); do
  (cd "$work/coll" && zip -q -0 "$work/zipcoll/a$i.zip" "img$(printf %02d $((i + 1))).z64")
  python3 - "$work/zipcoll/a$i.zip" "${crcs[$i]}" <<'PY'
import struct, sys
path, crc = sys.argv[1], int(sys.argv[2], 16)
data = bytearray(open(path, 'rb').read())
data[14:18] = struct.pack('<I', crc)               # local header
central = data.rfind(b'PK\x01\x02')
data[central + 16:central + 20] = struct.pack('<I', crc)
open(path, 'wb').write(data)
PY
done
# Archives for the scan run: compressible images (runs of repeated 4 KiB blocks and random
# bytes), deflated.
mkdir -p "$work/deflated" "$work/src"
for i in $(seq -w 1 12); do
  python3 - "$work/src/img$i.z64" "$i" <<'PY'
import os, random, sys
rng = random.Random(int(sys.argv[2]))
out = bytearray(b'\x80\x37\x12\x40')
while len(out) < 32 << 20:
    if rng.random() < 0.5:
        out += os.urandom(4096)
    else:
        out += bytes([rng.randrange(256)]) * 4096
open(sys.argv[1], 'wb').write(out[:32 << 20])
PY
  (cd "$work/src" && zip -q -6 "$work/deflated/d$i.zip" "img$i.z64")
done
rm -rf "$work/src"
# Archives for the RAR scan: four copies of each timing archive (a 32 MiB LZ member and an 8 MiB
# audio member, both named .bin, an image extension).
mkdir -p "$work/rarcoll"
for i in 1 2 3 4; do
  cp "$root/tests/data/rar-bench/lz-32MiB.rar" "$work/rarcoll/lz$i.rar"
  cp "$root/tests/data/rar-bench/audio2-8MiB.rar" "$work/rarcoll/audio$i.rar"
done
cat "$work"/rarcoll/*.rar >/dev/null
cat "$work"/zipcoll/*.zip "$work"/deflated/*.zip >/dev/null
fi

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# measure LABEL FOLDER REFERENCE-COMMAND KEYWORD...: the reference reads the folder's files.
measure() {
  local label=$1 folder=$2 reference=$3
  shift 3
  local cats=() runs=()
  for _ in $(seq "$rounds"); do
    t0=$(now)
    (cd "$folder" && eval "$reference" >/dev/null)
    t1=$(now)
    (cd "$folder" && "$work/bin/VornN64" "$@" >/dev/null 2>&1 </dev/null)
    t2=$(now)
    rm -f "$folder"/N64*.txt "$folder"/Vorn_*.txt "$work"/bin/VornN64.db
    cats+=("$(awk "BEGIN {print $t1 - $t0}")")
    runs+=("$(awk "BEGIN {print $t2 - $t1}")")
  done
  c=$(printf '%s\n' "${cats[@]}" | median)
  r=$(printf '%s\n' "${runs[@]}" | median)
  printf '%-16s reference %.3f s   VornN64 %.3f s   ratio %.3f\n' "$label" "$c" "$r" "$(awk "BEGIN {print $r / $c}")"
}

echo "100,000 small files that are no images in 100 folders, $rounds alternating rounds, medians:"
find "$work/walk" -type f >/dev/null
measure "listd nodb walk" "$work/walk" 'find . -type f' listd nodb
[ "$part" = walk ] && exit 0
echo "24 images of 32 MiB, $rounds alternating rounds, medians (reference: cat):"
measure "scan quiet" "$work/coll" 'cat *.z64' scan quiet
measure "list" "$work/coll" 'cat *.z64' list
measure "list nodb" "$work/coll" 'cat *.z64' list nodb
echo "24 ZIP archives of 32 MiB whose stored CRCs the catalogue knows (reference: cat):"
measure "zip list" "$work/zipcoll" 'cat *.zip' list
mkdir -p "$work/empty"
measure "list, no files" "$work/empty" 'cat ../zipcoll/*.zip' list  # what start-up alone costs
echo "12 deflated ZIP archives of 32 MiB images (reference: unzip -p):"
measure "zip scan quiet" "$work/deflated" 'for f in *.zip; do unzip -p "$f"; done' scan quiet
if command -v unar >/dev/null; then
  echo "8 RAR archives (4 of 32 MiB LZ, 4 of 8 MiB audio) (reference: unar, extracting to disk):"
  measure "rar scan quiet" "$work/rarcoll" \
    'for f in *.rar; do unar -q -f -o "$work/unar-out" "$f"; done; rm -rf "$work/unar-out"' \
    scan quiet
else
  echo "unar is not installed (apt-get install unar): RAR scan not measured"
fi
