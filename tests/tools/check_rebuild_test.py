#!/usr/bin/env python3
"""Checks that tools/check_rebuild.sh refuses, at once and before it makes a root, a release whose
BUILD-FACTS no fresh root can install from, and names why.

Usage: check_rebuild_test.py CHECK_REBUILD_SCRIPT"""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

COMMIT = "0123456789abcdef0123456789abcdef01234567"
TAIL = [
    "Debian's archive held every version above that comes from it on these dates; the "
    "archive's suites, each with its Release date:",
    "  deb http://mirror.invalid/debian bookworm main  (2026-07-11 10:16:37 UTC)",
    "All of them, as one install line:",
    "  apt-get install --no-install-recommends --allow-downgrades make=4.3-4.1 tar=1.34",
]
OLD_TZDATA = ("  tzdata 2025b-0+deb12u2  (NOT IN THE PACKAGE LISTS: not from Debian's archive of "
              "the dates below, but an older version or from elsewhere)")
OUTSIDE_NODEJS = ("  nodejs 20.20.2-1nodesource1+repack1  (NOT FROM DEBIAN: "
                  "Node Source)")

MAKE = "  make 4.3-4.1  (Debian bookworm/main)"
NO_LINE = "BUILD-FACTS names no commit, no suites or no install line"
# An apt option that runs a command, which the script runs as root.
HOOK = "-oAPT::Update::Pre-Invoke::=touch${IFS}/tmp/hooked"

# Each row: the package lines of BUILD-FACTS, the lines of its end put in place of others (by
# their index in TAIL; "": none), and the lines standard error must hold.
CASES = [
    ([OLD_TZDATA, MAKE], {}, [OLD_TZDATA]),
    ([MAKE, OUTSIDE_NODEJS], {}, [OUTSIDE_NODEJS]),
    ([MAKE], {3: ""}, [NO_LINE]),
    # An archive apt would take unsigned is no suite.
    ([MAKE], {1: "  deb [trusted=yes] http://deb.example/debian/ ./  (2026-07-11 10:16:37 UTC)"},
     [NO_LINE]),
    ([MAKE], {3: f"  apt-get install --no-install-recommends {HOOK} make=4.3-4.1"},
     [f"not a package to install: {HOOK}"]),
]


def main():
    script = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as temporary:
        for number, (packages, replaced, expected) in enumerate(CASES):
            release = Path(temporary) / f"release{number}"
            release.mkdir()
            tail = [replaced.get(index, line) for index, line in enumerate(TAIL)]
            (release / "BUILD-FACTS").write_text(
                "\n".join([f"Tervox 1.0.0, commit {COMMIT}", "Built on Debian 12.12 (amd64).",
                           f"The {len(packages)} packages that own the programs and files the "
                           "builds ran and opened:", *packages, *filter(None, tail)]) + "\n",
                encoding="utf-8")
            (release / "SHA256SUMS").write_text("", encoding="utf-8")
            root = Path(temporary) / f"root{number}"
            # No debootstrap on this PATH: a script that went on would stop, not make a root.
            result = subprocess.run(["bash", script, str(release), str(root)],
                                    env={"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"},
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    timeout=60)
            lines = result.stderr.splitlines()
            problems = [f"exit status {result.returncode}, not 2"] * (result.returncode != 2)
            problems += [f"does not say: {line}" for line in expected
                         if not any(said.endswith(line) for said in lines)]
            if root.exists() or Path(f"{root}.debootstrap.log").exists():
                problems.append("made the root before refusing")
            if problems:
                failures.append(f"case {number}: " + "; ".join(problems) +
                                f"\nstandard error:\n{result.stderr}")
    print("\n".join(failures) or f"{len(CASES)} cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
