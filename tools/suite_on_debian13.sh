#!/usr/bin/env bash
# Runs the README's Quick start test, word for word, on the committed HEAD in a fresh minimal
# Debian 13 root: `apt-get build-dep ./`, then `cmake --workflow --preset dev`, so that "Debian
# 12 or later" is checked on the later one too. The root comes from the Debian archives this
# machine's apt reads, with Debian 13's suites. Needs root, for debootstrap, chroot and the
# root's /proc.
#
#   tools/suite_on_debian13.sh [ROOT]
#
# ROOT is the folder to make the root in (by default a new one under /var/tmp); it is left
# there, its mounts undone, with the suite's log in ROOT.suite.log.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
# shellcheck source=tools/debian_root.sh
source "$(dirname "$0")/debian_root.sh"
[[ $# -le 1 ]] || { echo "usage: tools/suite_on_debian13.sh [ROOT]" >&2; exit 2; }
need_root_tools
commit=$(git -C "$(dirname "$0")" rev-parse HEAD)
# Debian 12's archives as this machine's apt reads them, each suite named for Debian 13.
# shellcheck disable=SC2016 # the fields are apt's, not the shell's
mapfile -t sources < <(apt-get indextargets \
  --format '$(IDENTIFIER) $(ORIGIN) $(REPO_URI) $(CODENAME) $(COMPONENT)' |
  awk '$1 == "Packages" && $2 == "Debian" && $4 ~ /^bookworm(-|$)/ {
    sub(/^bookworm/, "trixie", $4); print "deb", $3, $4, $5 }' | LC_ALL=C sort -u)
mirror=$(printf '%s\n' "${sources[@]}" | awk '$3 == "trixie" && !found { print $2; found = 1 }')
[[ -n $mirror ]] || { echo "this machine's apt reads no Debian archive" >&2; exit 2; }
root=${1:-$(mktemp -d -p /var/tmp)/root}

make_root "$root" "$mirror" "${sources[@]}"
clone_into "$root" "$commit"
echo "the Quick start's test on Debian 13, commit $commit ..."
if chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive sh -c 'cd /build/tervox && apt-get update -q &&
    apt-get build-dep -y -q ./ && cmake --workflow --preset dev' < /dev/null \
  > "$root.suite.log" 2>&1; then
  grep -m 1 'tests passed' "$root.suite.log"
  grep -E '^ *[0-9]+: (skipped: |[0-9]+ cases skipped$|no case was skipped$)' "$root.suite.log" || true
else
  tail -n 80 "$root.suite.log" >&2
  echo "the Quick start's test failed on Debian 13; the log: $root.suite.log" >&2
  exit 1
fi
