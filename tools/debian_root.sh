# shellcheck shell=bash
# Sourced by the scripts that build in a fresh Debian 12 root (check_rebuild.sh,
# release_in_root.sh): making the root, running in it, putting a commit in it. They run as
# root, for debootstrap, chroot and the root's /proc.

# need_root_tools: stops the script unless it runs as root with debootstrap at hand.
need_root_tools() {
  [[ $EUID == 0 ]] || { echo "needs root, for debootstrap and chroot" >&2; exit 2; }
  command -v debootstrap > /dev/null ||
    { echo "needs debootstrap: apt-get install debootstrap" >&2; exit 2; }
}

# make_root ROOT MIRROR DEB_LINE...: a minimal Debian 12 root in ROOT, made from the archive
# at MIRROR, whose apt reads the given "deb URI SUITE COMPONENT" lines, with /proc and /dev
# mounted until the script ends; ROOT stays, its mounts undone.
make_root() {
  local root=$1 mirror=$2
  echo "making a minimal Debian 12 root in $root from $mirror ..."
  mkdir -p "$root"
  debootstrap --variant=minbase bookworm "$root" "$mirror" > "$root.debootstrap.log" 2>&1 ||
    { tail -n 50 "$root.debootstrap.log" >&2; exit 1; }
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  # shellcheck disable=SC2064 # the root's path is fixed now, for the end of the script
  trap "umount -R $(printf %q "$root/dev"); umount $(printf %q "$root/proc")" EXIT
  printf '%s\n' "${@:3}" > "$root/etc/apt/sources.list"
}

# in_root ROOT LOG COMMAND: runs the shell COMMAND in ROOT, its output into LOG, whose end is
# shown if it fails.
in_root() {
  chroot "$1" sh -c "$3" > "$2" 2>&1 || { tail -n 50 "$2" >&2; exit 1; }
}

# clone_into ROOT COMMIT: this repository's COMMIT, checked out in ROOT's /build/tervox.
clone_into() {
  git clone -q --no-local "$(git -C "$(dirname "${BASH_SOURCE[0]}")" rev-parse --show-toplevel)" \
    "$1/build/tervox"
  git -C "$1/build/tervox" checkout -q "$2"
}
