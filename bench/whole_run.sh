#!/usr/bin/env bash
# Times whole runs of the program over a folder of 24 images of 32 MiB held in the page cache,
# against `cat` of the same files to /dev/null, in alternating runs. Prints the median times and
# their ratio for each keyword set. Then the same for ZIP archives: a list run over 24 archives
# whose members' stored CRCs are catalogue checksums (it must not touch the members' data),
# against `cat` of the archives; and a scan run over 12 deflated archives against `unzip -p` of
# the same archives. Then a listd walk over 100,000 small files that are no images, against
# `find -type f`. Then 20,000 images of 64 KiB in 200 folders, against a plain C walk that reads
# every file into one reused buffer (bench/reference_walk.c), and runs held to one processor
# (taskset -c 0). Last, 7z archives (bench/sevenzip_bench.py makes their images): list runs over
# 24 archives of a known image, solid and not, which must read their headers only; scans over
# LZMA2 archives against `7zz e -so -mmt1` and over zstd ones against `zstd -dc` of the same
# frames, with `bsdtar -xOf` beside both; and the peak resident size of a scan over one solid
# archive of 24 images made with -mx9.
#
# The program starts as many read-ahead threads as it finds processors, less one; VORN_WORKERS
# set in the environment overrides that. On a machine shared with other work, figures move by
# tens of percent between runs: only the medians of alternating rounds mean anything.
#
#   bench/whole_run.sh [build-dir] [rounds] [part]   (default: build, 7 rounds, every part;
#                                                     part "walk" times the walk alone, part
#                                                     "threads" the image runs without archives,
#                                                     part "7z" the 7z runs alone)
#
# With BASELINE set to another build folder (main's, say), the one-processor runs alternate the
# program with that build's program instead of `cat` or the C walk.
set -euo pipefail
build=${1:-build}
rounds=${2:-7}
part=${3:-all}
baseline=${BASELINE:-}
program=$(realpath "$build/VornN64")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/coll"
cp "$program" "$work/bin/VornN64"
if [ -n "$baseline" ]; then
  mkdir -p "$work/baseline"
  cp "$(realpath "$baseline/VornN64")" "$work/baseline/VornN64"
fi
# 100,000 small files that are no images, in 100 folders.
[ "$part" != threads ] && [ "$part" != 7z ] && python3 - "$work/walk" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(100):
    folder = os.path.join(root, 'd%03d' % d)
    os.makedirs(folder)
    for f in range(1000):
        with open(os.path.join(folder, 'note%04d.txt' % f), 'w') as out:
            out.write('x')
PY
if [ "$part" != walk ] && [ "$part" != 7z ]; then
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

# Small images: 200 folders of 100 images of 64 KiB, in the three orders.
cc -O2 -o "$work/bin/reference_walk" "$root/bench/reference_walk.c"
python3 - "$work/small" <<'PY'
import os, sys
headers = [b'\x80\x37\x12\x40', b'\x37\x80\x40\x12', b'\x40\x12\x37\x80']
for d in range(200):
    folder = os.path.join(sys.argv[1], 'dir%03d' % d)
    os.makedirs(folder)
    for i in range(100):
        with open(os.path.join(folder, 'img%03d.z64' % i), 'wb') as f:
            f.write(headers[i % 3] + os.urandom(65536 - 4))
PY
"$work/bin/reference_walk" "$work/small" >/dev/null  # into the page cache

if [ "$part" != threads ]; then
# Archives for the list run: each holds one stored 32 MiB image whose CRC-32, in the local and
# the central header, is patched to a catalogue checksum.
mkdir -p "$work/zipcoll"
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
fi

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# measure LABEL FOLDER REFERENCE-COMMAND KEYWORD...: the reference reads the folder's files.
# The program is started through $runner when it is set (taskset -c 0).
runner=""
measure() {
  local label=$1 folder=$2 reference=$3
  shift 3
  local cats=() runs=()
  for _ in $(seq "$rounds"); do
    t0=$(now)
    (cd "$folder" && eval "$reference" >/dev/null)
    t1=$(now)
    (cd "$folder" && $runner "$work/bin/VornN64" "$@" >/dev/null 2>&1 </dev/null)
    t2=$(now)
    rm -f "$folder"/N64*.txt "$folder"/Vorn_*.txt "$work"/bin/VornN64.db
    cats+=("$(awk "BEGIN {print $t1 - $t0}")")
    runs+=("$(awk "BEGIN {print $t2 - $t1}")")
  done
  c=$(printf '%s\n' "${cats[@]}" | median)
  r=$(printf '%s\n' "${runs[@]}" | median)
  printf '%-16s reference %.3f s   VornN64 %.3f s   ratio %.3f\n' "$label" "$c" "$r" "$(awk "BEGIN {print $r / $c}")"
}

# The 7z runs. The archives are made here, by 7-Zip and zstd (tools/install-deps.sh --tests).
sevenzip_part() {
  if ! command -v 7zz >/dev/null || ! command -v zstd >/dev/null; then
    echo "7zz or zstd is not installed (tools/install-deps.sh --tests): 7z not measured"
    return
  fi
  local py="$root/bench/sevenzip_bench.py" i
  # List: each archive a known image and a note, packed fast; solid and not.
  python3 "$py" images "$work/known" 24 0.5 "$root/data/catalogue_rows.txt"
  echo "notes" >"$work/known/readme.txt"
  mkdir -p "$work/sz-solid" "$work/sz-plain" "$work/sz-lzma2" "$work/sz-zstd" "$work/zst" \
    "$work/sz-rss" "$work/empty"
  for i in $(seq -w 1 24); do
    (cd "$work/known" &&
      7zz a -bd -bso0 -mx1 -ms=on "$work/sz-solid/k$i.7z" "img$i.z64" readme.txt &&
      7zz a -bd -bso0 -mx1 -ms=off "$work/sz-plain/k$i.7z" "img$i.z64" readme.txt)
  done
  rm -rf "$work/known"
  # Scan: 12 images packed with LZMA2 (7-Zip's default level), and the same as zstd frames.
  python3 "$py" images "$work/src7" 12 0.5
  for i in $(seq -w 1 12); do
    (cd "$work/src7" && 7zz a -bd -bso0 -mx5 "$work/sz-lzma2/s$i.7z" "img$i.z64")
    zstd -q -3 "$work/src7/img$i.z64" -o "$work/zst/img$i.z64.zst"
    python3 "$py" wrap-zstd "$work/zst/img$i.z64.zst" "img$i.z64" "$work/sz-zstd/z$i.7z" \
      "$work/src7/img$i.z64"
  done
  rm -rf "$work/src7"
  cat "$work"/sz-*/*.7z "$work"/zst/*.zst >/dev/null

  echo "24 7z archives of a known 32 MiB image and a note, $rounds rounds (reference: cat):"
  measure "7z list solid" "$work/sz-solid" 'cat *.7z' list
  local solid=$r solidCat=$c
  measure "7z list" "$work/sz-plain" 'cat *.7z' list
  local plain=$r plainCat=$c
  measure "list, no files" "$work/empty" 'cat ../sz-solid/*.7z' list
  printf 'what the archives add to a run: solid %.4f x cat, non-solid %.4f x cat\n' \
    "$(awk "BEGIN {print ($solid - $r) / $solidCat}")" \
    "$(awk "BEGIN {print ($plain - $r) / $plainCat}")"
  echo "12 LZMA2 7z archives of 32 MiB images:"
  measure "7z scan quiet" "$work/sz-lzma2" 'for f in *.7z; do 7zz e -so -mmt1 "$f"; done' \
    scan quiet
  measure "  vs bsdtar" "$work/sz-lzma2" 'for f in *.7z; do bsdtar -xOf "$f"; done' scan quiet
  echo "12 zstd 7z archives of the same images (reference: zstd -dc of the same frames):"
  measure "7z zstd scan" "$work/sz-zstd" 'for f in ../zst/*.zst; do zstd -dc "$f"; done' \
    scan quiet
  if bsdtar -xOf "$work/sz-zstd/z01.7z" >/dev/null 2>&1; then
    measure "  vs bsdtar" "$work/sz-zstd" 'for f in *.7z; do bsdtar -xOf "$f"; done' scan quiet
  else
    echo "  bsdtar cannot read zstd inside 7z here"
  fi

  # Peak resident size: one solid archive of 24 images, 7-Zip's strongest level.
  python3 "$py" images "$work/src9" 24 0.1
  (cd "$work/src9" && 7zz a -bd -bso0 -mx9 -ms=on "$work/sz-rss/all.7z" img*.z64)
  rm -rf "$work/src9"
  (cd "$work/sz-rss" && python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print("peak resident size of a scan over one solid -mx9 7z of 24 images: %.1f MiB" %
      (resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024))' \
    "$work/bin/VornN64" scan quiet)
  grep -c '7z-all.7z' "$work/sz-rss/N64Scan.txt" | sed 's/^/images listed: /'
}
[ "$part" = 7z ] && { sevenzip_part; exit 0; }

if [ "$part" != threads ]; then
echo "100,000 small files that are no images in 100 folders, $rounds alternating rounds, medians:"
find "$work/walk" -type f >/dev/null
measure "listd nodb walk" "$work/walk" 'find . -type f' listd nodb
[ "$part" = walk ] && exit 0
fi
echo "24 images of 32 MiB, $rounds alternating rounds, medians (reference: cat):"
measure "scan quiet" "$work/coll" 'cat *.z64' scan quiet
measure "list" "$work/coll" 'cat *.z64' list
measure "list nodb" "$work/coll" 'cat *.z64' list nodb
echo "20,000 images of 64 KiB in 200 folders (reference: a plain C walk, bench/reference_walk.c):"
walker="\"$work/bin/reference_walk\" ."
measure "listd nodb" "$work/small" "$walker" listd nodb
measure "scand quiet" "$work/small" "$walker" scand quiet
runner="taskset -c 0"
if [ -n "$baseline" ]; then
  echo "One processor (taskset -c 0), against the baseline build's program on it:"
  base() { echo "$runner \"$work/baseline/VornN64\" $* >/dev/null 2>&1 </dev/null; rm -f N64*.txt"; }
  measure "1 cpu list nodb" "$work/coll" "$(base list nodb)" list nodb
  measure "1 cpu scan quiet" "$work/coll" "$(base scan quiet)" scan quiet
  measure "1 cpu listd nodb" "$work/small" "$(base listd nodb)" listd nodb
else
  echo "One processor (taskset -c 0), against cat or the C walk on it:"
  measure "1 cpu list nodb" "$work/coll" "$runner cat *.z64" list nodb
  measure "1 cpu scan quiet" "$work/coll" "$runner cat *.z64" scan quiet
  measure "1 cpu listd nodb" "$work/small" "$runner $walker" listd nodb
fi
runner=""
[ "$part" = threads ] && exit 0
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
sevenzip_part
