# shellcheck shell=bash
# Sourced by the scripts that build in a fresh Debian 12 root (check_rebuild.sh,
# release_in_root.sh): making the root, installing in it, putting a commit in it and releasing
# it there. They run as root, for debootstrap, chroot and the root's /proc.

# need_root_tools: stops the script unless it runs as root with debootstrap at hand.
need_root_tools() {
  [[ $EUID == 0 ]] || { echo "needs root, for debootstrap and chroot" >&2; exit 2; }
  command -v debootstrap > /dev/null ||
    { echo "needs debootstrap: apt-get install debootstrap" >&2; exit 2; }
}

# check_install_words WORD...: stops the script unless each word is a package to install
# (NAME, NAME:ARCH, either with =VERSION) or one of the two options BUILD-FACTS writes. The
# words come from files a release or a check printed, and reach apt-get as root: an option of
# any other kind could have it run a command, and a name that ends in "-" would have it remove
# that package.
check_install_words() {
  local word
  for word in "$@"; do
    [[ $word == --no-install-recommends || $word == --allow-downgrades ||
       $word =~ ^[a-z0-9]([a-z0-9+.-]*[a-z0-9+])?(:[a-z0-9]+)?(=[A-Za-z0-9.+~:-]+)?$ ]] ||
      { echo "not a package to install: $word" >&2; exit 2; }
  done
}

# mount_systems ROOT: /proc and the host's /dev in ROOT until the script ends. /dev comes as a
# slave of the host's: where the host's /dev is shared, as systemd mounts it, undoing the
# root's mounts would otherwise undo the host's /dev/pts and /dev/shm too. The undoing is set
# up first, so that a mount that fails still undoes the one before.
mount_systems() {
  local root
  root=$(realpath "$1")
  # shellcheck disable=SC2064 # the root's path is fixed now, for the end of the script
  trap "! mountpoint -q $(printf %q "$root/dev") || umount -R $(printf %q "$root/dev")
        ! mountpoint -q $(printf %q "$root/proc") || umount $(printf %q "$root/proc")" EXIT
  mount -t proc proc "$root/proc"
  mount --rbind --make-rslave /dev "$root/dev"
}

# make_root ROOT MIRROR DEB_LINE...: a minimal Debian root in ROOT, of the release whose main
# suite the lines name (Debian 12, bookworm, for the release), made from the archive at MIRROR,
# whose apt reads the given "deb URI SUITE COMPONENT" lines, with /proc and /dev mounted until
# the script ends; ROOT stays, its mounts undone.
make_root() {
  local root=$1 mirror=$2 suite
  suite=$(printf '%s\n' "${@:3}" | awk '$3 !~ /-/ && !found { print $3; found = 1 }')
  echo "making a minimal Debian $suite root in $root from $mirror ..."
  mkdir -p "$root"
  debootstrap --variant=minbase "$suite" "$root" "$mirror" > "$root.debootstrap.log" 2>&1 ||
    { tail -n 50 "$root.debootstrap.log" >&2; exit 1; }
  mount_systems "$root"
  printf '%s\n' "${@:3}" > "$root/etc/apt/sources.list"
}

# install_into ROOT LOG WORD...: installs in ROOT what the checked words name, after adding
# the architectures of the NAME:ARCH ones; apt's output goes into LOG, whose end is shown if
# it fails.
install_into() {
  local root=$1 log=$2 arch
  check_install_words "${@:3}"
  for arch in $(printf '%s\n' "${@:3}" | sed -n 's/^[^-][^:=]*:\([a-z0-9]*\).*/\1/p' | sort -u)
  do
    chroot "$root" dpkg --add-architecture "$arch"
  done
  { chroot "$root" apt-get update -q && chroot "$root" apt-get install -y -q "${@:3}"; } \
    > "$log" 2>&1 || { tail -n 50 "$log" >&2; exit 1; }
}

# clone_into ROOT COMMIT: this repository's COMMIT, checked out in ROOT's /build/tervox.
clone_into() {
  git clone -q --no-local "$(git -C "$(dirname "${BASH_SOURCE[0]}")" rev-parse --show-toplevel)" \
    "$1/build/tervox"
  git -C "$1/build/tervox" checkout -q "$2"
}

# release_inside ROOT: tools/release.sh of ROOT's clone, run in ROOT, into ROOT's /build/release.
release_inside() {
  chroot "$1" sh -c 'cd /build/tervox && tools/release.sh /build/release /build/clone/tervox'
}
