#!/usr/bin/env python3
"""Checks that tools/release.sh, on a machine that lacks packages a release needs, stops within
ten seconds and before it clones or builds anything, and names every missing package, with the
architecture it is needed in, in one apt-get line. The machine's dpkg database is copied with
some packages and architectures taken out, and the script reads the copy (DPKG_ADMINDIR). On a
copy that lacks nothing, with many foreign architectures, the check passes every time.

Usage: release_test.py RELEASE_SCRIPT"""

import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
from harness import forget_skip, skipped  # noqa: E402  the note of a skip

DPKG = Path(os.environ.get("DPKG_ADMINDIR", "/var/lib/dpkg"))
HEAD = "the release needs packages this machine lacks; as root:"

# Each row: the packages (NAME or NAME:ARCH) and the foreign architectures taken out of the
# database, the language of the run's messages, and the lines the script must print.
CASES = [
    ({"emscripten", "ninja-build", "libstdc++6:arm64"}, {"armhf"}, "", [
        HEAD,
        "  dpkg --add-architecture armhf",
        "  apt-get update",
        # ninja-build: a build dependency of all three DEBs, named once; libstdc++6: of the
        # arm64 DEB alone, in arm64's.
        "  apt-get install emscripten libstdc++6:arm64 ninja-build",
    ]),
    # dpkg-checkbuilddeps speaks French here, unless the script has it speak English.
    ({"crossbuild-essential-armhf", "python3-apt", "ninja-build"}, set(), "fr", [
        HEAD,
        "  apt-get install crossbuild-essential-armhf ninja-build python3-apt",
    ]),
]

RUNS_WITH_MANY_ARCHITECTURES = 10


def run(script, admindir, language, *arguments):
    environment = {"PATH": os.environ["PATH"], "LC_ALL": "C.UTF-8", "LANGUAGE": language}
    if admindir:
        environment["DPKG_ADMINDIR"] = str(admindir)
    start = time.monotonic()
    result = subprocess.run(["bash", script, *map(str, arguments)], env=environment,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    return result, time.monotonic() - start


def without(database, packages, architectures, copy):
    copy.mkdir()
    stanzas = (database / "status").read_text(encoding="utf-8").split("\n\n")

    def taken_out(stanza):
        name = re.search(r"^Package: (\S+)$", stanza, re.M)
        arch = re.search(r"^Architecture: (\S+)$", stanza, re.M)
        return name and arch and (name[1] in packages or f"{name[1]}:{arch[1]}" in packages)

    kept = [stanza for stanza in stanzas if not taken_out(stanza)]
    assert len(stanzas) - len(kept) == len(packages), f"not all installed: {sorted(packages)}"
    (copy / "status").write_text("\n\n".join(kept), encoding="utf-8")
    foreign = (database / "arch").read_text(encoding="utf-8").split()
    (copy / "arch").write_text("".join(f"{arch}\n" for arch in foreign
                                       if arch not in architectures), encoding="utf-8")
    (copy / "updates").mkdir()
    return copy


def with_many_architectures(database, copy):
    """DATABASE's copy with arm64 first among every foreign architecture dpkg knows, so that
    dpkg prints hundreds of lines, one write each, after the one a reader looks for."""
    without(database, set(), set(), copy)
    native = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                            check=True).stdout.strip()
    known = subprocess.run(["dpkg-architecture", "-L"], capture_output=True, text=True,
                           check=True).stdout.split()
    others = [arch for arch in known if arch not in (native, "arm64", "armhf")]
    (copy / "arch").write_text("".join(f"{arch}\n" for arch in ["arm64", *others, "armhf"]),
                               encoding="utf-8")
    return copy


def main():
    script = sys.argv[1]
    failures = []
    forget_skip()
    with tempfile.TemporaryDirectory() as temporary:
        folder = Path(temporary)
        whole, _ = run(script, None, "", "--check")
        if whole.returncode != 0 and whole.stderr.startswith(HEAD):
            print(whole.stderr)
            return skipped("this machine lacks packages a release needs, so the case cannot "
                           "tell what it takes out")
        if whole.returncode != 0:
            print(f"the check failed on this machine's own database:\n{whole.stderr}")
            return 1
        for number, (packages, architectures, language, expected) in enumerate(CASES):
            database = without(DPKG, packages, architectures, folder / f"dpkg{number}")
            made = folder / f"case{number}"
            result, seconds = run(script, database, language, made / "release", made / "clone")
            problems = []
            if result.returncode != 1:
                problems.append(f"exit status {result.returncode}, not 1")
            if result.stderr.splitlines() != expected:
                problems.append("standard error:\n" + result.stderr + "expected:\n" +
                                "\n".join(expected))
            if seconds >= 10:
                problems.append(f"took {seconds:.1f} s")
            left = [name for name in ("release", "clone") if (made / name).exists()]
            if left:
                problems.append(f"made {left} before stopping")
            if problems:
                failures.append(f"without {sorted(packages | architectures)}: " +
                                "; ".join(problems))
        # A reader of dpkg's list that stops at its first match ends dpkg by SIGPIPE about every
        # other run; the check must pass every time.
        database = with_many_architectures(DPKG, folder / "many")
        for attempt in range(RUNS_WITH_MANY_ARCHITECTURES):
            result, _ = run(script, database, "", "--check")
            if result.returncode != 0:
                failures.append(f"with arm64 first of many foreign architectures, run "
                                f"{attempt + 1} failed ({result.returncode}):\n{result.stderr}")
                break
    print("\n".join(failures) or f"{len(CASES) + 1} cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
