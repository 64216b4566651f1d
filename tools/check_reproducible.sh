#!/usr/bin/env bash
# Builds each release package twice from the committed HEAD, in two folders of different names
# and under different umasks, and fails unless both builds give the same bytes.
set -euo pipefail
top=$(git rev-parse --show-toplevel)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# build FOLDER UMASK PRESET...: a clean clone in FOLDER, its packages built under UMASK.
build() {
  local folder=$work/$1 mask=$2
  shift 2
  git clone -q "$top" "$folder"
  (cd "$folder" && umask "$mask" && for preset in "$@"; do
    cmake --workflow --preset "$preset" >"$folder.log" 2>&1 || { cat "$folder.log"; exit 1; }
  done)
}
build first 022 "$@"
build second-build 027 "$@"

status=0
for package in "$work"/first/build/packages/*.*; do
  name=$(basename "$package")
  other="$work/second-build/build/packages/$name"
  if cmp -s "$package" "$other"; then
    echo "reproducible: $name $(sha256sum <"$package" | cut -d' ' -f1)"
  else
    echo "NOT reproducible: $name ($(sha256sum <"$package" | cut -c1-16) against $(sha256sum <"$other" | cut -c1-16))"
    status=1
  fi
done
exit $status
