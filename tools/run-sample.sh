#!/usr/bin/env bash
# Builds the tool (without its tests) and runs its main job on a fresh copy of the bundled sample
# collection, a folder of synthetic images made by build/make_sample. Everything happens in
# sample-run/, made anew each time, so nothing else is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh --tool-only
rm -rf sample-run
mkdir -p sample-run/bin sample-run/collection
cp build/VornN64 sample/VornInfo.cfg sample-run/bin/
build/make_sample sample-run/collection
cd sample-run/collection

show() {
  echo
  echo "== files in sample-run/collection =="
  find . -type f | sort | sed 's/^/  /'
}
show
echo
echo "== VornN64 list: what the collection has and lacks, nothing is moved =="
../bin/VornN64 list </dev/null
echo
echo "== VornN64 rename changes: catalogue names, in N64Ren =="
../bin/VornN64 rename changes </dev/null
show
echo
echo "== N64Have.txt =="
cat N64Have.txt
