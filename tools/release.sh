#!/usr/bin/env bash
# Makes a release of the committed HEAD: every package (the DEBs and the Linux tarballs for
# amd64, arm64 and armhf, the two Windows ZIPs and the page's ZIP), built in a clean clone, with
# SHA256SUMS beside them and BUILD-FACTS: the commit, and every Debian package that owns a
# program or file the builds ran or opened, with its version and the suite it came from.
#
#   tools/release.sh DIR [CLONE]
#   tools/release.sh --check
#
# CLONE is the folder to build in (a fresh temporary one by default); the build's log goes to
# CLONE.log and what strace saw of it to CLONE.traces. Before anything is built, every package
# the release needs is checked (in the dpkg database of DPKG_ADMINDIR, as dpkg's own tools read
# it), and the missing ones are named in one apt-get line; --check does only that.
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
[[ $# -ge 1 && $# -le 2 ]] ||
  { echo "usage: tools/release.sh DIR [CLONE], or tools/release.sh --check" >&2; exit 2; }
database=${DPKG_ADMINDIR:-/var/lib/dpkg}
# Debian's programs alone, whatever else the PATH holds: another python3 would run emcc.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin

# What the builds need beyond debian/control's build dependencies: the clone, the ARM tarballs'
# cross compilers, the Windows compilers, the page's compiler, the ZIPs' mending, the trace and
# BUILD-FACTS' reader of apt's package lists.
tools=(git dpkg-dev crossbuild-essential-arm64 crossbuild-essential-armhf libc6-dev:arm64
  libc6-dev:armhf g++-mingw-w64-i686 g++-mingw-w64-x86-64 emscripten strip-nondeterminism
  strace python3-apt)

# build_dependencies DATABASE: the build dependencies of the three DEBs that DATABASE lacks,
# one a line, with the architecture a cross build needs them in.
build_dependencies() {
  local native arm64 armhf arch package same=" " unqualified
  native=$(unmet "$1")
  arm64=$(unmet "$1" -a arm64 -P cross,nocheck)
  armhf=$(unmet "$1" -a armhf -P cross,nocheck)
  xargs -r -n 1 <<< "${native//:native/}"
  # dpkg-checkbuilddeps names a cross build's packages without their architecture: one that is
  # not Multi-Arch: foreign is needed in the target's; a virtual one is left to apt-get, which
  # picks its provider. apt-cache is asked once: it takes seconds.
  read -ra unqualified <<< "$(xargs -n 1 <<< "$arm64 $armhf" | { grep -v : || true; } | xargs)"
  if ((${#unqualified[@]})); then
    same+="$({ apt-cache show --no-all-versions "${unqualified[@]}" 2>/dev/null || true; } |
      awk '/^Package:/ { name = $2; kind[name] = "same" }
        /^Multi-Arch: foreign/ { kind[name] = "foreign" }
        END { for (name in kind) if (kind[name] == "same") print name }' | xargs) "
  fi
  for arch in arm64 armhf; do
    for package in ${!arch}; do
      case $package in
        *:native) echo "${package%:native}" ;;
        *:*) echo "$package" ;;
        *) [[ $same == *" $package "* ]] && echo "$package:$arch" || echo "$package" ;;
      esac
    done
  done
}
# unmet DATABASE [dpkg-checkbuilddeps options]: the packages of debian/control that a DEB's
# build lacks, on one line, read from dpkg-checkbuilddeps' English whatever the locale (Debian
# 12's dpkg says "Unmet", Debian 13's "unmet").
unmet() {
  local said
  said=$(LC_ALL=C.UTF-8 LANGUAGE='' dpkg-checkbuilddeps --admindir="$1" "${@:2}" \
    "$top/debian/control" 2>&1) && return
  [[ $said == *[Uu]"nmet build dependencies: "* ]] || { echo "$said" >&2; return 1; }
  sed -n 's/.*[Uu]nmet build dependencies: //p' <<< "$said" | sed 's/([^)]*)//g; s/|[^ ]*//g'
}

missing=()
for package in "${tools[@]}"; do
  [[ $(dpkg-query -W -f '${db:Status-Abbrev}' "$package" 2>/dev/null) == ii* ]] ||
    missing+=("$package")
done
if command -v dpkg-checkbuilddeps > /dev/null; then
  lacking=$(build_dependencies "$database")
  read -ra lacking_packages <<< "$(xargs <<< "$lacking")"
  missing+=("${lacking_packages[@]}")
fi
# Read once and whole: dpkg writes a line at a time, and a grep -q in its pipe that quits at the
# first match would have the next line's write end it by SIGPIPE, a failure under pipefail.
foreign=$(dpkg --print-foreign-architectures)
absent_architectures=()
for arch in arm64 armhf; do
  grep -qx "$arch" <<< "$foreign" || absent_architectures+=("$arch")
done
if ((${#missing[@]} || ${#absent_architectures[@]})); then
  echo "the release needs packages this machine lacks; as root:" >&2
  for arch in "${absent_architectures[@]}"; do
    echo "  dpkg --add-architecture $arch" >&2
  done
  ((${#absent_architectures[@]})) && echo "  apt-get update" >&2
  echo "  apt-get install $(printf '%s\n' "${missing[@]}" | LC_ALL=C sort -u | xargs)" >&2
  command -v dpkg-checkbuilddeps > /dev/null ||
    echo "and then check again: without dpkg-dev the DEBs' build dependencies go unchecked" >&2
  exit 1
fi
[[ $1 != --check ]] || exit 0

mkdir -p "$1"
out=$(cd "$1" && pwd)
clone=${2:-$(mktemp -d)/tervox}
git clone -q "$(git -C "$top" rev-parse --show-toplevel)" "$clone"
traces=$clone.traces
rm -rf "$traces" && mkdir -p "$traces"
# Every package the release needs, as the check above knows them (an empty database lacks all),
# for BUILD-FACTS, beside the ones the traces find.
nothing=$(mktemp -d)
touch "$nothing/status" && cp "$database/arch" "$nothing/"
{ printf '%s\n' "${tools[@]}" && build_dependencies "$nothing"; } > "$traces/needed"
rm -rf "$nothing"

# What each build runs and opens. The amd64 DEB's build is not traced: its suite runs the tool
# under strace itself, which a traced process cannot do; its tools are those of the other DEBs
# and of the x86-64 tarball.
traced() {
  strace -f -qq --seccomp-bpf -s 4096 -y -e trace=execve,open,openat -e status=successful \
    -e signal=none -o "$traces/$((++step)).trace" "$@"
}
step=0
(cd "$clone" &&
  dpkg-buildpackage -b -us -uc &&
  traced dpkg-buildpackage -a arm64 -Pcross,nocheck -b -us -uc &&
  traced dpkg-buildpackage -a armhf -Pcross,nocheck -b -us -uc &&
  traced cmake --workflow --preset package-linux &&
  traced cmake --workflow --preset package-linux-arm64 &&
  traced cmake --workflow --preset package-linux-armhf &&
  traced cmake --workflow --preset package-windows &&
  traced cmake --workflow --preset package-windows-x64 &&
  traced cmake --workflow --preset package-web) >"$clone.log" 2>&1 ||
  { tail -n 200 "$clone.log" >&2; echo "the release's build failed: $clone.log" >&2; exit 1; }

# Only what this run built, whatever DIR or the folder above CLONE held before: each DEB build's
# .changes names its DEBs, and the clone's build folder is new.
version=$(dpkg-parsechangelog -l "$clone/debian/changelog" -S Version)
mapfile -t debs < <(for arch in amd64 arm64 armhf; do
  sed -n '/^Files:/,/^[^ ]/s/^ .* \([^ ]*\.deb\)$/\1/p' "$clone/../tervox_${version}_$arch.changes"
done)
built=("${debs[@]/#/$clone/../}" "$clone"/build/packages/*.tar.gz "$clone"/build/packages/*.zip)
cp -- "${built[@]}" "$out/"

cd "$out"
printf '%s\n' "${built[@]##*/}" | LC_ALL=C sort | xargs sha256sum > SHA256SUMS
python3 "$here/build_facts.py" "Tervox $version, commit $(git -C "$clone" rev-parse HEAD)" \
  "$clone" "$traces/needed" "$traces"/*.trace > BUILD-FACTS
echo "released into $out:"
cat SHA256SUMS
if grep -q "NOT " BUILD-FACTS; then
  echo "WARNING: BUILD-FACTS names what a fresh Debian root cannot install from the archive:"
  grep "NOT " BUILD-FACTS
  echo "for a release a fresh root can rebuild, as root: tools/release_in_root.sh DIR"
fi
