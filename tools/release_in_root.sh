#!/usr/bin/env bash
# Makes the release of the committed HEAD (tools/release.sh) in a fresh Debian 12 root that
# holds only what `tools/release.sh --check` names, installed from the Debian 12 suites this
# machine's apt reads. Its BUILD-FACTS then names versions Debian's archive holds, whatever
# else this machine has installed, and check_rebuild.sh can rebuild it. Needs root, for
# debootstrap, chroot and the root's /proc.
#
#   tools/release_in_root.sh DIR [ROOT]
#
# ROOT is the folder to make the root in (by default a new one under /var/tmp); it is left
# there, its mounts undone, with the build's log in ROOT/build/clone/tervox.log.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
# shellcheck source=tools/debian_root.sh
source "$(dirname "$0")/debian_root.sh"
[[ $# -ge 1 && $# -le 2 ]] || { echo "usage: tools/release_in_root.sh DIR [ROOT]" >&2; exit 2; }
need_root_tools
commit=$(git -C "$(dirname "$0")" rev-parse HEAD)
# shellcheck disable=SC2016 # the fields are apt's, not the shell's
mapfile -t sources < <(apt-get indextargets \
  --format '$(IDENTIFIER) $(ORIGIN) $(REPO_URI) $(CODENAME) $(COMPONENT)' |
  awk '$1 == "Packages" && $2 == "Debian" && $4 ~ /^bookworm(-|$)/ { print "deb", $3, $4, $5 }' |
  LC_ALL=C sort -u)
mirror=$(printf '%s\n' "${sources[@]}" | awk '$3 == "bookworm" && !found { print $2; found = 1 }')
[[ -n $mirror ]] || { echo "this machine's apt reads no Debian 12 (bookworm) suite" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
root=${2:-$(mktemp -d -p /var/tmp)/root}

make_root "$root" "$mirror" "${sources[@]}"
clone_into "$root" "$commit"
install_into "$root" "$root.check.log" --no-install-recommends git dpkg-dev

# What the check names: the words of its install line, checked, never run as it stands; the
# architectures it adds are those of the words.
check() { chroot "$root" sh -c 'cd /build/tervox && tools/release.sh --check' 2>&1; }
if ! said=$(check); then
  read -ra packages <<< "$(sed -n 's/^  apt-get install //p' <<< "$said")"
  ((${#packages[@]})) || { echo "$said" >&2; exit 1; }
  echo "installing what tools/release.sh --check names: ${packages[*]} ..."
  install_into "$root" "$root.install.log" --no-install-recommends "${packages[@]}"
  said=$(check) || { echo "$said" >&2; exit 1; }
fi

echo "releasing $commit in $root ..."
release_inside "$root"
cp -- "$root"/build/release/* "$out/"
echo "copied into $out"
