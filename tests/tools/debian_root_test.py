#!/usr/bin/env python3
"""Checks that the mounts tools/debian_root.sh makes in a root are undone without touching the
host's: in a mount namespace of its own whose /dev is shared, as systemd mounts it on a
developer's machine, every mount under /dev is there afterwards as before. A mount that fails
still undoes the one before it. And that the install words refuse what apt-get would read as
a removal.

Usage: debian_root_test.py DEBIAN_ROOT_SCRIPT"""

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
from harness import forget_skip, skipped  # noqa: E402  the note of a skip

# In the namespace: /dev shared, the mounts under it listed, the root's mounts made and undone
# by a script that ends, the list again.
SCRIPT = r"""
set -euo pipefail
mount --make-rshared /dev
list() { findmnt -R -n -l -o TARGET /dev | sort; }
list > "$2/before"
bash -c 'set -euo pipefail; source "$1"; mount_systems "$2"; findmnt -n "$2/dev/pts" > /dev/null' \
  bash "$1" "$3" || echo "the mounts failed" >&2
list > "$2/after"
findmnt -R -n -l -o TARGET "$3" > "$2/left" || true
# /proc mounted, then /dev refused: the script ends, and /proc must be gone again.
rmdir "$3/dev"
! bash -c 'set -euo pipefail; source "$1"; mount_systems "$2"' bash "$1" "$3" 2> /dev/null ||
  echo "a mount over no folder worked" >&2
findmnt -R -n -l -o TARGET "$3" > "$2/left after a failure" || true
"""

REMOVALS = ["coreutils-", "coreutils-:amd64", "coreutils-=9.1-1", "-coreutils"]
INSTALLS = ["coreutils", "g++", "libstdc++6:arm64=12.2.0-14", "make=4.3-4.1",
            "--no-install-recommends"]


def check_words(script, words):
    return subprocess.run(["bash", "-c", 'source "$1"; shift; check_install_words "$@"', "bash",
                           script, *words], capture_output=True, text=True, timeout=30,
                          check=False)


def main():
    script = os.path.abspath(sys.argv[1])
    failures = []
    forget_skip()
    for word in REMOVALS:
        if check_words(script, [word]).returncode != 2:
            failures.append(f"takes {word!r}, which apt-get reads otherwise than an install")
    accepted = check_words(script, INSTALLS)
    if accepted.returncode != 0:
        failures.append(f"refuses words BUILD-FACTS writes: {accepted.stderr}")

    if os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("findmnt"):
        print("\n".join(failures) or "the install words are checked")
        return 1 if failures else skipped("the mounts need root, unshare and findmnt")
    with tempfile.TemporaryDirectory() as temporary:
        root = os.path.join(temporary, "root")
        os.makedirs(os.path.join(root, "proc"))
        os.makedirs(os.path.join(root, "dev"))
        result = subprocess.run(["unshare", "--mount", "--propagation", "private", "bash", "-c",
                                 SCRIPT, "bash", script, temporary, root],
                                capture_output=True, text=True, timeout=60, check=False)
        if "cannot change root filesystem propagation" in result.stderr:
            # In a chroot, "/" is no mount of its own: the namespace's mounts cannot be parted
            # from the host's, and a shared /dev made there would reach the host.
            print("\n".join(failures) or "the install words are checked")
            return 1 if failures else skipped(
                "the mounts need a mount namespace parted from the host's, which a chroot "
                "cannot give")
        if result.returncode != 0 or result.stderr:
            failures.append(f"the namespace's script ended with {result.returncode}: "
                            f"{result.stderr}")
        else:
            def lines(name):
                with open(os.path.join(temporary, name), encoding="utf-8") as listed:
                    return listed.read().split()
            if lines("before") != lines("after"):
                failures.append(f"the host's /dev held {lines('before')}, and afterwards "
                                f"{lines('after')}")
            for name in ("left", "left after a failure"):
                if lines(name):
                    failures.append(f"mounts {name} in the root: {lines(name)}")
    print("\n".join(failures) or "the host's mounts stay, and the install words are checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
