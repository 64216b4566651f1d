#!/usr/bin/env python3
"""Checks what the release packages hold: the files a user needs, with the right line ends and
modes. Usage: tools/check_packages.py PACKAGE_DIR"""

import io
import subprocess
import sys
import tarfile
import zipfile
from pathlib import Path

ZIP_FILES = {"tervox.exe", "README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt",
             "examples/", "examples/lib01.vkp"}
DEB_FILES = {"./usr/bin/tervox", "./usr/share/man/man1/tervox.1.gz",
             "./usr/share/doc/tervox/copyright", "./usr/share/doc/tervox/changelog.gz",
             "./usr/share/doc/tervox/README.md", "./usr/share/lintian/overrides/tervox"}


def check_zip(path, failures):
    with zipfile.ZipFile(path) as archive:
        names = set(archive.namelist())
        if names != ZIP_FILES:
            failures.append(f"{path.name} holds {sorted(names)}, expected {sorted(ZIP_FILES)}")
            return
        for name in ("README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"):
            text = archive.read(name)
            if text.count(b"\n") != text.count(b"\r\n") or not text.endswith(b"\r\n"):
                failures.append(f"{name} does not end every line in CR LF")
        if b"Permission is hereby granted" not in archive.read("LICENSE.txt"):
            failures.append("LICENSE.txt is not the licence")
        if not archive.read("tervox.exe").startswith(b"MZ"):
            failures.append("tervox.exe is no Windows program")


def check_deb(path, failures):
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(path)], check=True,
                          capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        members = archive.getmembers()
    files = {member.name for member in members if not member.isdir()}
    if files != DEB_FILES:
        failures.append(f"{path.name} holds {sorted(files)}, expected {sorted(DEB_FILES)}")
    for member in members:
        expected = 0o755 if member.isdir() or member.name.endswith("/bin/tervox") else 0o644
        if member.mode != expected or (member.uname, member.gname) != ("root", "root"):
            failures.append(f"{member.name}: mode {member.mode:o} {member.uname}:{member.gname}")


def main():
    directory = Path(sys.argv[1])
    failures = []
    zips, debs = sorted(directory.glob("*.zip")), sorted(directory.glob("*.deb"))
    if len(zips) != 1 or len(debs) != 1:
        failures.append(f"expected one ZIP and one DEB in {directory}")
    for path in zips:
        check_zip(path, failures)
    for path in debs:
        check_deb(path, failures)
    for failure in failures:
        print(f"FAILED: {failure}")
    if not failures:
        print("packages hold what they should")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
