#!/usr/bin/env bash
# Builds each release package twice from the committed HEAD, in two folders of different names
# and under different umasks, and fails unless both builds give the same bytes.
set -euo pipefail
top=$(git rev-parse --show-toplevel)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for build in first second-build; do
  git clone -q "$top" "$work/$build"
done
(cd "$work/first" && umask 022 && for preset in "$@"; do
  cmake --workflow --preset "$preset" >"$work/first.log" 2>&1 || { cat "$work/first.log"; exit 1; }
done)
(cd "$work/second-build" && umask 027 && for preset in "$@"; do
  cmake --workflow --preset "$preset" >"$work/second.log" 2>&1 || { cat "$work/second.log"; exit 1; }
done)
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
