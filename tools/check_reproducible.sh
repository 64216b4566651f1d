#!/usr/bin/env bash
# Makes the release twice from the committed HEAD (tools/release.sh), the second time with
# everything around the build changed that should not reach the packages, and fails unless both
# releases' SHA256SUMS are the same. Given a folder, it leaves the first release there.
#
#   tools/check_reproducible.sh [FOLDER]
#
# The second build differs in: the clock (a year and a week ahead, faketime), the time zone
# (UTC-12 against UTC+14, so that even the date differs), the locale (C.UTF-8 against fr_CH,
# messages included), the build path and its depth, the umask (022 against 027), the file
# system where there is another one (memory-backed /dev/shm lists a folder in another order and
# gives other sizes than a disk), the number of processors, address space randomisation, HOME,
# and stale DEBs beside the clone and in the release folder, which must not enter the
# release. It skips the amd64 DEB's suite, which the first build runs: Python's own timeouts do
# not hold under a faked clock.
set -euo pipefail
keep=${1:-}
here=$(cd "$(dirname "$0")" && pwd)
for program in faketime localedef taskset setarch; do
  command -v "$program" > /dev/null ||
    { echo "$program is missing: apt-get install faketime locales util-linux" >&2; exit 1; }
done
work=$(mktemp -d)
other=$work
if [[ -d /dev/shm && -w /dev/shm && $(stat -c %d /dev/shm) != $(stat -c %d "$work") ]]; then
  other=$(mktemp -d -p /dev/shm)
fi
trap 'rm -rf "$work" "$other"' EXIT

locales=$other/locales
mkdir -p "$locales" "$other/home" "$other/second-build"
localedef -i fr_CH -f UTF-8 "$locales/fr_CH.UTF-8" ||
  { echo "no fr_CH locale to build: apt-get install locales" >&2; exit 1; }
[[ $(LOCPATH=$locales LC_ALL=fr_CH.UTF-8 date -d 2000-01-03 +%A) == lundi ]] ||
  { echo "the fr_CH locale does not take effect" >&2; exit 1; }
mkdir -p "$other/second.release"
echo stale > "$other/second-build/tervox_0.9.0_amd64.deb"
echo stale > "$other/second.release/tervox_0.8.0_armhf.deb"
cpus=$(nproc)

(umask 022 && export TZ=Etc/GMT+12 LC_ALL=C.UTF-8 &&
  "$here/release.sh" "$work/first.release" "$work/first/tervox") > /dev/null
(umask 027 && export LOCPATH=$locales TZ=Etc/GMT-14 LC_ALL=fr_CH.UTF-8 LANGUAGE=fr_CH:fr \
  HOME=$other/home DEB_BUILD_OPTIONS=nocheck &&
  faketime -f +373d taskset -c "0-$(((cpus + 1) / 2 - 1))" setarch "$(uname -m)" -R \
    "$here/release.sh" "$other/second.release" "$other/second-build/tervox-copy") > /dev/null
echo "built in $work and in $other, the second $(faketime -f +373d date -u +%F) by its clock"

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
