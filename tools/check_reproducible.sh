#!/usr/bin/env bash
# Builds each release package twice from the committed HEAD, in two folders of different names,
# under different umasks and, where there is one, on another file system, and fails unless both
# builds give the same bytes.
set -euo pipefail
top=$(git rev-parse --show-toplevel)
work=$(mktemp -d)
# Memory-backed /dev/shm lists directories in another order and gives them other sizes than a
# disk does; neither may reach the packages.
other=$work
if [[ -d /dev/shm && -w /dev/shm && $(stat -c %d /dev/shm) != $(stat -c %d "$work") ]]; then
  other=$(mktemp -d -p /dev/shm)
fi
trap 'rm -rf "$work" "$other"' EXIT

# build FOLDER UMASK PRESET...: a clean clone in FOLDER, its packages built under UMASK.
build() {
  local folder=$1 mask=$2
  shift 2
  git clone -q "$top" "$folder"
  (cd "$folder" && umask "$mask" && for preset in "$@"; do
    cmake --workflow --preset "$preset" >"$folder.log" 2>&1 || { cat "$folder.log"; exit 1; }
  done)
}
build "$work/first" 022 "$@"
build "$other/second-build" 027 "$@"
echo "built in $work and in $other"

status=0
for package in "$work"/first/build/packages/*.*; do
  name=$(basename "$package")
  other_package="$other/second-build/build/packages/$name"
  if cmp -s "$package" "$other_package"; then
    echo "reproducible: $name $(sha256sum <"$package" | cut -d' ' -f1)"
  else
    echo "NOT reproducible: $name ($(sha256sum <"$package" | cut -c1-16) against $(sha256sum <"$other_package" | cut -c1-16))"
    status=1
  fi
done
exit $status
