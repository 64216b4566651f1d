#!/usr/bin/env bash
# Builds the release packages (the DEBs and the Linux tarballs for amd64, arm64 and armhf, the
# two Windows ZIPs and the page's ZIP) twice from the committed HEAD, in clones of different names, under
# different umasks and, where there is one, on another file system, and fails unless both
# builds give the same bytes. Given a folder, it leaves the first build's packages there.
#
#   tools/check_reproducible.sh [FOLDER]
set -euo pipefail
keep=${1:-}
top=$(git rev-parse --show-toplevel)
work=$(mktemp -d)
# Memory-backed /dev/shm lists directories in another order and gives them other sizes than a
# disk does; neither may reach the packages.
other=$work
if [[ -d /dev/shm && -w /dev/shm && $(stat -c %d /dev/shm) != $(stat -c %d "$work") ]]; then
  other=$(mktemp -d -p /dev/shm)
fi
trap 'rm -rf "$work" "$other"' EXIT

# build FOLDER UMASK: a clean clone in FOLDER, its packages built under UMASK and gathered in
# FOLDER.packages.
build() {
  local folder=$1 mask=$2
  git clone -q "$top" "$folder"
  mkdir "$folder.packages"
  (cd "$folder" && umask "$mask" &&
    dpkg-buildpackage -b -us -uc &&
    dpkg-buildpackage -a arm64 -Pcross,nocheck -b -us -uc &&
    dpkg-buildpackage -a armhf -Pcross,nocheck -b -us -uc &&
    cmake --workflow --preset package-linux &&
    cmake --workflow --preset package-linux-arm64 &&
    cmake --workflow --preset package-linux-armhf &&
    cmake --workflow --preset package-windows &&
    cmake --workflow --preset package-windows-x64 &&
    cmake --workflow --preset package-web) >"$folder.log" 2>&1 || { cat "$folder.log"; exit 1; }
  mv "$folder"/../*.deb "$folder"/build/packages/*.tar.gz "$folder"/build/packages/*.zip \
    "$folder.packages/"
}
build "$work/first/tervox" 022
build "$other/second-build/tervox-copy" 027
echo "built in $work and in $other"

status=0
for package in "$work"/first/tervox.packages/*; do
  name=$(basename "$package")
  other_package="$other/second-build/tervox-copy.packages/$name"
  if cmp -s "$package" "$other_package"; then
    echo "reproducible: $name $(sha256sum <"$package" | cut -d' ' -f1)"
  else
    echo "NOT reproducible: $name ($(sha256sum <"$package" | cut -c1-16) against $(sha256sum <"$other_package" 2>/dev/null | cut -c1-16))"
    status=1
  fi
done
[[ $(ls "$work"/first/tervox.packages | wc -l) -ge 9 ]] || { echo "fewer than nine packages"; status=1; }
if [[ -n $keep ]]; then
  mkdir -p "$keep" && cp "$work"/first/tervox.packages/* "$keep/"
fi
exit $status
