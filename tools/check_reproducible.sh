#!/usr/bin/env bash
# Makes the release twice from the committed HEAD (tools/release.sh), in clones of different
# names, under different umasks and, where there is one, on another file system, and fails
# unless both releases' SHA256SUMS are the same. Given a folder, it leaves the first release
# there.
#
#   tools/check_reproducible.sh [FOLDER]
set -euo pipefail
keep=${1:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
# Memory-backed /dev/shm lists directories in another order and gives them other sizes than a
# disk does; neither may reach the packages.
other=$work
if [[ -d /dev/shm && -w /dev/shm && $(stat -c %d /dev/shm) != $(stat -c %d "$work") ]]; then
  other=$(mktemp -d -p /dev/shm)
fi
trap 'rm -rf "$work" "$other"' EXIT

(umask 022 && "$here/release.sh" "$work/first.release" "$work/first/tervox") > /dev/null
(umask 027 && "$here/release.sh" "$other/second.release" "$other/second-build/tervox-copy") \
  > /dev/null
echo "built in $work and in $other"

status=0
while read -r sum name; do
  if grep -qx "$sum  $name" "$other/second.release/SHA256SUMS"; then
    echo "reproducible: $name $sum"
  else
    echo "NOT reproducible: $name ($sum against $(grep " $name\$" "$other/second.release/SHA256SUMS" | cut -c1-64))"
    status=1
  fi
done < "$work/first.release/SHA256SUMS"
cmp -s "$work/first.release/SHA256SUMS" "$other/second.release/SHA256SUMS" || status=1
packages=$(grep -cvE 'dbgsym' "$work/first.release/SHA256SUMS")
[[ $packages -ge 9 ]] || { echo "fewer than nine packages: $packages"; status=1; }
if [[ -n $keep ]]; then
  mkdir -p "$keep" && cp "$work"/first.release/* "$keep/"
fi
exit $status
