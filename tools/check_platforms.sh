#!/usr/bin/env bash
# Where each Linux package runs. Minimal Debian roots, made with debootstrap once and cached:
# Debian 11, 12 and 13 for amd64, and Debian 12 for arm64 and armhf, made for the foreign
# processor and finished under qemu-user. In each root it installs the DEB of that root's
# processor where its dependencies allow and converts the example with the installed tool,
# converts it with the portable binary of that processor there and in an empty root, and
# compares every symbol file with the native build's bytes. Needs root, for chroot, and
# binfmt-support with qemu-user-static, so that ARM programs run inside a root; on a machine
# where they cannot, it says so, skips the ARM roots and runs the ARM portable binaries under
# qemu-user alone.
#
#   tools/check_platforms.sh NATIVE_TERVOX PACKAGE...
#
# PACKAGE: tervox_VERSION_ARCH.deb or tervox-VERSION-linux-PROCESSOR.tar.gz, for amd64 (x86_64),
# arm64 (aarch64) and armhf (armv7).
set -euo pipefail
native=$(realpath "$1")
shift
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

# The packages given, by Debian architecture.
declare -A debs tarballs
for package in "$@"; do
  case $(basename "$package") in
    tervox_*_amd64.deb | tervox_*_arm64.deb | tervox_*_armhf.deb)
      arch=${package##*_} && debs[${arch%.deb}]=$(realpath "$package") ;;
    tervox-*-linux-x86_64.tar.gz) tarballs[amd64]=$(realpath "$package") ;;
    tervox-*-linux-aarch64.tar.gz) tarballs[arm64]=$(realpath "$package") ;;
    tervox-*-linux-armv7.tar.gz) tarballs[armhf]=$(realpath "$package") ;;
    *) echo "not a Linux package of tervox: $package" >&2 && exit 1 ;;
  esac
done

cp "$example" "$work/lib01.vkp"
(cd "$work" && "$native" lib01.vkp </dev/null >/dev/null)
mv "$work/lib01.asm" "$work/expected.asm"

# convert ROOT PROGRAM [EMULATOR]: runs PROGRAM inside ROOT, from its top folder, on a fresh
# copy of the example, and tells whether the symbol file it writes has the native build's
# bytes. With EMULATOR, PROGRAM runs under it from ROOT's folder, without chroot.
convert() {
  local root=$1 program=$2 emulator=${3:-}
  rm -f "$root/lib01.asm" && cp "$example" "$root/lib01.vkp"
  if [[ -n $emulator ]]; then
    (cd "$root" && "$emulator" ".$program" lib01.vkp </dev/null >"$work/console" 2>&1)
  else
    chroot "$root" "$program" lib01.vkp </dev/null >"$work/console" 2>&1
  fi && cmp -s "$root/lib01.asm" "$work/expected.asm"
}

status=0
# report WHAT EXPECTED OUTCOME: one line of the table, and a failure when they differ.
report() {
  printf '%-44s %s\n' "$1" "$3"
  if [[ $2 != "$3" ]]; then
    echo "FAILED: expected $2; the run printed:"
    sed 's/^/  /' "$work/console"
    status=1
  fi
}

# make_root NAME ARCH: the cached root of Debian NAME for ARCH, unpacked at $work/NAME-ARCH.
make_root() {
  local name=$1 arch=$2 made=$work/make-$1-$2
  local cached=$cache/$name-$arch.tar
  if [[ ! -s $cached ]]; then
    echo "making a minimal Debian $name root for $arch (once) ..."
    if [[ $arch == "$(dpkg --print-architecture)" ]]; then
      debootstrap --variant=minbase "$name" "$made" "$mirror" >"$work/$name.log" 2>&1 ||
        { cat "$work/$name.log"; exit 2; }
    else
      debootstrap --foreign --arch="$arch" --variant=minbase "$name" "$made" "$mirror" \
        >"$work/$name.log" 2>&1 &&
        chroot "$made" /debootstrap/debootstrap --second-stage >>"$work/$name.log" 2>&1 ||
        { cat "$work/$name.log"; exit 2; }
    fi
    tar -C "$made" -cf "$cached.part" . && mv "$cached.part" "$cached"
    rm -rf "$made"
  fi
  mkdir "$work/$name-$arch" && tar -C "$work/$name-$arch" -xf "$cached"
}

# qemu_of ARCH: the qemu-user program for ARCH's programs.
qemu_of() { [[ $1 == arm64 ]] && echo qemu-aarch64 || echo qemu-arm; }

# runs_in_a_root ARCH: whether ARCH's programs run inside a root here. They do through the
# kernel's binfmt_misc, with qemu-user registered as their interpreter, which binfmt-support
# does; a machine may not allow that (a container without binfmt_misc).
runs_in_a_root() {
  [[ $1 == "$(dpkg --print-architecture)" ]] && return 0
  local entry=/proc/sys/fs/binfmt_misc/$(qemu_of "$1")
  [[ -e $entry ]] || update-binfmts --enable "$(qemu_of "$1")" >/dev/null 2>&1 || true
  [[ $(head -n 1 "$entry" 2>/dev/null) == enabled ]]
}

# Each root: Debian release, version, architecture, and what the DEB does there.
for root_suite in bullseye:11:amd64:refused bookworm:12:amd64:installs trixie:13:amd64:installs \
  bookworm:12:arm64:installs bookworm:12:armhf:installs; do
  IFS=: read -r name version arch deb_expected <<<"$root_suite"
  deb=${debs[$arch]:-}
  tarball=${tarballs[$arch]:-}
  [[ -n $deb$tarball ]] || continue
  if ! runs_in_a_root "$arch"; then
    echo "Debian $version $arch: not tried, this machine runs no $arch program inside a root" \
      "(binfmt_misc with binfmt-support and qemu-user-static)"
    continue
  fi
  make_root "$name" "$arch"
  root=$work/$name-$arch
  if [[ -n $deb ]]; then
    cp "$deb" "$root/tmp/tervox.deb"
    if chroot "$root" apt-get install -y -q /tmp/tervox.deb </dev/null >"$work/console" 2>&1; then
      if convert "$root" tervox; then outcome=installs; else outcome="installs, converts wrongly"; fi
    elif grep -q 'Depends: libc6' "$work/console"; then
      outcome=refused # its C library is older than the one the DEB was built with
    else
      outcome="fails to install"
    fi
    report "Debian $version $arch, the DEB" "$deb_expected" "$outcome"
  fi
  if [[ -n $tarball ]]; then
    tar -C "$root/opt" -xzf "$tarball"
    portable=$(cd "$root" && echo opt/tervox-*/tervox)
    if convert "$root" "/$portable"; then outcome=converts; else outcome=fails; fi
    report "Debian $version $arch, the portable binary" converts "$outcome"
  fi
  rm -rf "$root"
done

for arch in $(printf "%s\n" "${!tarballs[@]}" | sort); do
  empty=$work/empty-$arch
  mkdir "$empty"
  tar -C "$empty" -xzf "${tarballs[$arch]}" --wildcards '*/tervox' --strip-components=1
  # Where ARM programs cannot run inside a root, still a static program run with nothing
  # beside it, through qemu-user by hand.
  where="an empty root" emulator=""
  if ! runs_in_a_root "$arch"; then
    where="qemu-user" emulator=$(qemu_of "$arch")-static
  fi
  if convert "$empty" /tervox "$emulator"; then outcome=converts; else outcome=fails; fi
  report "$where, the $arch portable binary" converts "$outcome"
done
exit $status
