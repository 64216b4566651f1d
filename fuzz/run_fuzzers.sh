#!/usr/bin/env bash
# Replays the checked-in corpus through each fuzzer, then fuzzes each for a while.
# Usage: fuzz/run_fuzzers.sh BUILD_DIR [SECONDS_PER_FUZZER] [JOBS]
# New inputs go to a scratch corpus, never into the checked-in one; a crash keeps its input in
# BUILD_DIR/fuzz-artifacts and fails the run.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-60}
jobs=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"

for target in line_rules library_file; do
  fuzzer=$build/fuzz/${target}_fuzzer
  corpus=$here/corpus/$target
  echo "== $target: replaying $(ls "$corpus" | wc -l) corpus inputs"
  "$fuzzer" -runs=0 "$corpus"
  scratch=$(mktemp -d)
  mkdir "$scratch/corpus"
  echo "== $target: fuzzing for ${seconds}s with $jobs job(s)"
  if ! (cd "$scratch" && "$fuzzer" -dict="$here/tervox.dict" -max_total_time="$seconds" \
          -jobs="$jobs" -workers="$jobs" -artifact_prefix="$artifacts/" -print_final_stats=1 \
          "$scratch/corpus" "$corpus" > "$scratch/fuzz.log" 2>&1); then
    cat "$scratch"/fuzz*.log
    echo "$target found a crash; keep its input as a regression case in $corpus:"
    # In base64 too, so that the input survives a CI machine that is thrown away.
    for input in "$artifacts"/*; do
      echo "$input"
      base64 "$input"
    done
    exit 1
  fi
  grep -h -E '^stat::number_of_executed_units' "$scratch"/fuzz-*.log || true
  rm -rf "$scratch"
done
