#!/usr/bin/env bash
# Where each Linux package runs: in minimal Debian 11, 12 and 13 roots (made with debootstrap
# once and cached), installs the DEB where its dependencies allow and converts the example with
# the installed tool, converts it with the portable binary on all three and in an empty root,
# and compares every symbol file with the native build's bytes. Needs root, for chroot.
#
#   tools/check_platforms.sh DEB TARBALL NATIVE_TERVOX
set -euo pipefail
deb=$(realpath "$1")
tarball=$(realpath "$2")
native=$(realpath "$3")
example=$(realpath "$(dirname "$0")/../examples/lib01.vkp")
cache=${TERVOX_ROOTS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tervox-roots}
# The Debian archive this machine already uses, from apt's sources in either format, unless
# TERVOX_DEBIAN_MIRROR names another.
mirror=${TERVOX_DEBIAN_MIRROR:-$( (grep -h -E '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null |
  awk '{print $2}'; grep -h -E '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
  sed -E 's/\[[^]]*\] *//' | awk '{print $2}') | grep -v -- '-security' | head -n 1 || true)}
if [ -z "$mirror" ]; then
  echo "no Debian archive in apt's sources: name one in TERVOX_DEBIAN_MIRROR" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$cache"

cp "$example" "$work/lib01.vkp"
(cd "$work" && "$native" lib01.vkp </dev/null >/dev/null)
mv "$work/lib01.asm" "$work/expected.asm"

# convert ROOT PROGRAM: runs PROGRAM inside ROOT, from its top folder, on a fresh copy of the
# example, and tells whether the symbol file it writes has the native build's bytes.
convert() {
  local root=$1 program=$2
  rm -f "$root/lib01.asm" && cp "$example" "$root/lib01.vkp"
  chroot "$root" "$program" lib01.vkp </dev/null >"$work/console" 2>&1 &&
    cmp -s "$root/lib01.asm" "$work/expected.asm"
}

status=0
# report WHAT EXPECTED OUTCOME: one line of the table, and a failure when they differ.
report() {
  printf '%-40s %s\n' "$1" "$3"
  if [[ $2 != "$3" ]]; then
    echo "FAILED: expected $2; the run printed:"
    sed 's/^/  /' "$work/console"
    status=1
  fi
}

for suite in bullseye:11:refused bookworm:12:installs trixie:13:installs; do
  IFS=: read -r name version deb_expected <<<"$suite"
  if [[ ! -s $cache/$name.tar ]]; then
    echo "making a minimal Debian $version root (once) ..."
    debootstrap --variant=minbase "$name" "$work/make-$name" "$mirror" >"$work/$name.log" 2>&1 \
      || { cat "$work/$name.log"; exit 2; }
    tar -C "$work/make-$name" -cf "$cache/$name.tar.part" . && mv "$cache/$name.tar.part" "$cache/$name.tar"
    rm -rf "$work/make-$name"
  fi
  root=$work/$name
  mkdir "$root" && tar -C "$root" -xf "$cache/$name.tar"
  cp "$deb" "$root/tmp/tervox.deb"
  tar -C "$root/opt" -xzf "$tarball"
  if chroot "$root" apt-get install -y -q /tmp/tervox.deb </dev/null >"$work/console" 2>&1; then
    if convert "$root" tervox; then outcome=installs; else outcome="installs, converts wrongly"; fi
  elif grep -q 'Depends: libc6' "$work/console"; then
    outcome=refused  # its C library is older than the one the DEB was built with
  else
    outcome="fails to install"
  fi
  report "Debian $version, the DEB" "$deb_expected" "$outcome"
  portable=$(cd "$root" && echo opt/tervox-*/tervox)
  if convert "$root" "/$portable"; then outcome=converts; else outcome=fails; fi
  report "Debian $version, the portable binary" converts "$outcome"
done

empty=$work/empty
mkdir "$empty"
tar -C "$empty" -xzf "$tarball" --wildcards '*/tervox' --strip-components=1
if convert "$empty" /tervox; then outcome=converts; else outcome=fails; fi
report "an empty root, the portable binary" converts "$outcome"
exit $status
