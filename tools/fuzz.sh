#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang in build-fuzz and runs each for SECONDS (default 60)
# over a fresh copy of its seed corpus. Exits non-zero when any target finds a crash, a leak, a
# sanitizer report or a timeout; the input that caused it is kept in build-fuzz/artifacts/.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]     e.g. tools/fuzz.sh 300 zip_fuzz
#   tools/fuzz.sh --build-only              configures and builds, runs nothing
#
# A target NAME_fuzz built from fuzz/NAME_fuzz.cc uses fuzz/corpus/NAME/ as seeds, fuzz/NAME.dict
# as its dictionary and fuzz/NAME.flags for further libFuzzer flags, each when present.
set -euo pipefail
cd "$(dirname "$0")/.."
# Whole paths for everything handed to a target: the targets that drive whole runs move into
# folders of their own.
root=$PWD

build_only=false
if [ "${1:-}" = --build-only ]; then
  build_only=true
  shift
fi
seconds=${1:-60}
shift || true

# clang and libFuzzer's runtime come from tools/install-deps.sh --fuzz (the configure step checks
# that a fuzz target links).
if ! command -v clang++ >/dev/null; then
  echo "clang is not installed: bash tools/install-deps.sh --fuzz installs it" >&2
  exit 1
fi

# The test programs of this build (tools/sanitize.sh) run as one shard per processor: under the
# sanitizers a process's start and its leak check at exit cost more than most tests.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVORN_SANITIZE=ON -DVORN_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_TEST_SHARDS="$(nproc)" >/dev/null
cmake --build build-fuzz --target fuzzers
$build_only && exit 0

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cc; do
    name=$(basename "$source" .cc)
    targets+=("$name")
  done
fi

mkdir -p build-fuzz/artifacts
# One target per processor at a time; each reports when it ends.
run_target() {
  local target=$1 base=${1%_fuzz}
  local corpus=$root/build-fuzz/corpus/$base
  rm -rf "$corpus"
  mkdir -p "$corpus"
  [ -d "fuzz/corpus/$base" ] && cp -r "fuzz/corpus/$base/." "$corpus/"

  local flags=(-max_total_time="$seconds" -rss_limit_mb=512 -timeout=10 -print_final_stats=1
    -artifact_prefix="$root/build-fuzz/artifacts/$target-")
  [ -f "fuzz/$base.dict" ] && flags+=(-dict="$root/fuzz/$base.dict")
  if [ -f "fuzz/$base.flags" ]; then
    local extra
    read -r -a extra <"fuzz/$base.flags"
    flags+=("${extra[@]}")
  fi

  local log=build-fuzz/$target.log
  if build-fuzz/fuzz/"$target" "${flags[@]}" "$corpus" >"$log" 2>&1; then
    echo "== $target: ${seconds}s, log in $log"
    grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true
    grep -E '^stat::number_of_executed_units' "$log" || true
  else
    echo "!! $target failed (log in $log):"
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -20 || tail -20 "$log"
    return 1
  fi
}

jobs=$(nproc)
failed=()
declare -A running=()
for target in "${targets[@]}"; do
  while [ ${#running[@]} -ge "$jobs" ]; do
    status=0
    wait -n -p finished "${!running[@]}" || status=$?
    [ "$status" -eq 0 ] || failed+=("${running[$finished]}")
    unset "running[$finished]"
  done
  run_target "$target" &
  running[$!]=$target
done
for pid in "${!running[@]}"; do
  wait "$pid" || failed+=("${running[$pid]}")
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found problems in: ${failed[*]}"
  exit 1
fi
