#!/usr/bin/env bash
# Makes a release of the committed HEAD: every package (the DEBs and the Linux tarballs for
# amd64, arm64 and armhf, the two Windows ZIPs and the page's ZIP), built in a clean clone, with
# SHA256SUMS beside them and BUILD-FACTS, which names the commit and the Debian package versions
# of the toolchain that made them.
#
#   tools/release.sh DIR [CLONE]
#
# CLONE is the folder to build in (a fresh temporary one by default); the build's log goes to
# CLONE.log. What each package needs beyond `apt-get build-dep ./` is in HACKING.md.
set -euo pipefail
top=$(git rev-parse --show-toplevel)
mkdir -p "$1"
out=$(cd "$1" && pwd)
clone=${2:-$(mktemp -d)/tervox}

git clone -q "$top" "$clone"
(cd "$clone" &&
  dpkg-buildpackage -b -us -uc &&
  dpkg-buildpackage -a arm64 -Pcross,nocheck -b -us -uc &&
  dpkg-buildpackage -a armhf -Pcross,nocheck -b -us -uc &&
  cmake --workflow --preset package-linux &&
  cmake --workflow --preset package-linux-arm64 &&
  cmake --workflow --preset package-linux-armhf &&
  cmake --workflow --preset package-windows &&
  cmake --workflow --preset package-windows-x64 &&
  cmake --workflow --preset package-web) >"$clone.log" 2>&1 ||
  { tail -n 200 "$clone.log" >&2; echo "the release's build failed; its log: $clone.log" >&2; exit 1; }
cp "$clone"/../*.deb "$clone"/build/packages/*.tar.gz "$clone"/build/packages/*.zip "$out/"

cd "$out"
ls -- *.deb *.tar.gz *.zip | LC_ALL=C sort | xargs sha256sum > SHA256SUMS
{
  echo "Tervox $(sed -n '1s/.*(\(.*\)).*/\1/p' "$clone/debian/changelog"), commit $(git -C "$clone" rev-parse HEAD)"
  echo "Built on Debian $(cat /etc/debian_version) ($(dpkg --print-architecture)) with these packages:"
  # The compilers, binutils, C and C++ library development packages of every architecture,
  # the cross compilers, emscripten and what it runs on, and the tools that pack the packages.
  # dpkg-query fails for a pattern that no package matches; the others are still listed.
  { dpkg-query -W -f '${db:Status-Abbrev} ${binary:Package} ${Version}\n' \
      'g++*' 'gcc*' 'cpp*' 'binutils*' 'libc6-dev*' 'libstdc++*-dev*' 'libgcc*-dev*' \
      'mingw-w64*' 'crossbuild-essential-*' cmake ninja-build debhelper dpkg-dev emscripten \
      binaryen 'clang-*' 'llvm-*' 'lld-*' nodejs qemu-user-static strip-nondeterminism tar gzip \
      2>/dev/null || true; } | awk '$1 == "ii" { print "  " $2 " " $3 }' | LC_ALL=C sort
} > BUILD-FACTS
echo "released into $out:"
cat SHA256SUMS
