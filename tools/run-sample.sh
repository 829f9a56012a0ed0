#!/usr/bin/env bash
# Builds the tool and runs its main job on a fresh copy of the bundled sample collection.
# The copy lives in sample-run/ so the sample itself stays as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
rm -rf sample-run
mkdir -p sample-run/bin sample-run/collection
cp build/VornN64 sample-run/bin/
if [ -d sample/collection ]; then cp -R sample/collection/. sample-run/collection/; fi
cd sample-run/collection
echo "== VornN64 list, in sample-run/collection =="
../bin/VornN64 list "$@" </dev/null
echo "== files afterwards =="
find . -type f | sort
