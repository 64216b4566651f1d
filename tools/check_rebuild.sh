#!/usr/bin/env bash
# Rebuilds a release in a fresh Debian 12 root from what its BUILD-FACTS says alone: the
# archive's suites, the architectures and the one apt-get line, then the commit, through
# tools/release.sh. Fails unless the rebuilt SHA256SUMS is the release's. Needs root, for
# debootstrap, chroot and the root's /proc, and this repository, which holds the commit.
#
#   tools/check_rebuild.sh RELEASE_DIR [ROOT]
#
# ROOT is the folder to make the root in (by default a new one under /var/tmp, which holds a
# root's gigabytes where /tmp is in memory); it is left there, its mounts undone.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
# shellcheck source=tools/debian_root.sh
source "$(dirname "$0")/debian_root.sh"
[[ $# -ge 1 && $# -le 2 ]] ||
  { echo "usage: tools/check_rebuild.sh RELEASE_DIR [ROOT]" >&2; exit 2; }
facts=$(realpath "$1")/BUILD-FACTS
sums=$(realpath "$1")/SHA256SUMS
commit=$(sed -n '1s/.*, commit \([0-9a-f]\{40\}\)$/\1/p' "$facts")
# Plain archive addresses alone: an option in brackets, as [trusted=yes], would have apt take
# an archive it cannot verify.
mapfile -t sources < <(sed -n 's|^  \(deb https\?://[^] []* [a-z-]* [a-z]*\)  .*|\1|p' "$facts")
read -ra install <<< "$(sed -n 's/^  apt-get install //p' "$facts")"
[[ -n $commit && ${#sources[@]} -gt 0 && ${#install[@]} -gt 0 ]] ||
  { echo "$facts names no commit, no suites or no install line" >&2; exit 2; }
if grep -q "NOT " "$facts"; then
  echo "$facts names what Debian's archive does not hold, so no fresh root can rebuild it:" >&2
  grep "NOT " "$facts" >&2
  echo "make it on an up-to-date Debian 12, or in a fresh root: tools/release_in_root.sh" >&2
  exit 2
fi
check_install_words "${install[@]}"
need_root_tools
root=${2:-$(mktemp -d -p /var/tmp)/root}
# debootstrap's mirror: the archive of the release's main suite.
mirror=$(printf '%s\n' "${sources[@]}" | awk '$3 !~ /-/ && !found { print $2; found = 1 }')

make_root "$root" "$mirror" "${sources[@]}"
echo "installing what BUILD-FACTS names, and checking out $commit ..."
clone_into "$root" "$commit"
install_into "$root" "$root.install.log" "${install[@]}"

echo "rebuilding ..."
release_inside "$root"
if diff "$sums" "$root/build/release/SHA256SUMS"; then
  echo "the rebuild in $root gave the release's SHA256SUMS"
else
  echo "the rebuild in $root differs from the release (above: < the release, > the rebuild)"
  exit 1
fi
