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

# The library target's inputs may be as long as two of the writer's 64 KiB batches.
declare -A max_len=([line_rules]=4096 [library_file]=140000)
for target in line_rules library_file; do
  fuzzer=$build/fuzz/${target}_fuzzer
  corpus=$here/corpus/$target
  echo "== $target: replaying $(ls "$corpus" | wc -l) corpus inputs"
  "$fuzzer" -runs=0 "$corpus"
  scratch=$(mktemp -d)
  mkdir "$scratch/corpus"
  echo "== $target: fuzzing for ${seconds}s with $jobs job(s)"
  if ! (cd "$scratch" && "$fuzzer" -dict="$here/tervox.dict" -max_total_time="$seconds" \
          -max_len="${max_len[$target]}" -jobs="$jobs" -workers="$jobs" \
          -artifact_prefix="$artifacts/" -print_final_stats=1 \
          "$scratch/corpus" "$corpus" > "$scratch/fuzz.log" 2>&1); then
    cat "$scratch"/fuzz*.log
    inputs=("$artifacts"/*)
    if [[ ! -e ${inputs[0]} ]]; then
      echo "$target's fuzzer failed without saving an input that makes it fail"
      exit 1
    fi
    echo "$target found a crash; keep its input as a regression case in $corpus:"
    # In base64 too, so that the input survives a CI machine that is thrown away.
    for input in "${inputs[@]}"; do
      echo "$input"
      base64 "$input"
    done
    exit 1
  fi
  grep -h -E '^stat::number_of_executed_units' "$scratch"/fuzz-*.log || true
  rm -rf "$scratch"
done
