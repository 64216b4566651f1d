#!/usr/bin/python3
"""Checks what the release packages hold: the files a user needs, under one top-level folder
where a user unpacks them, with the right line ends and modes.

Usage: tools/check_packages.py PACKAGE...   (the DEBs, the Linux tarballs, the Windows ZIPs
                                            and the page's ZIP)
Headers are read by readelf (binutils) and pefile (Debian: python3-pefile)."""

import hashlib
import io
import re
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from pathlib import Path

import pefile

DEB_FILES = {"./usr/bin/tervox", "./usr/share/man/man1/tervox.1.gz",
             "./usr/share/doc/tervox/copyright", "./usr/share/doc/tervox/changelog.gz",
             "./usr/share/doc/tervox/README", "./usr/share/doc/tervox/examples/lib01.vkp"}
TARBALL_FILES = {"tervox", "tervox.1", "README", "LICENSE", "examples/lib01.vkp"}
ZIP_FILES = {"tervox.exe", "README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt",
             "examples/", "examples/lib01.vkp"}
WEB_FILES = {"index.html", "sw.js", "manifest.webmanifest", "icon-512.png", "README.txt",
             "LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "examples/", "examples/lib01.vkp"}
# The page's script, its style and the converter, each named after a hash of its content.
WEB_HASHED = {"page": "js", "style": "css", "tervox": "js"}


def top_folder(path):
    """The one folder an archive's entries lie in: its name without the extensions."""
    return path.name.removesuffix(".tar.gz").removesuffix(".zip") + "/"


def holds_exactly(path, archive, top, files, failures):
    """True when the ZIP holds these files in its top folder and nothing else."""
    names = set(archive.namelist())
    expected = {top + name for name in files}
    if names != expected:
        failures.append(f"{path.name} holds {sorted(names)}, expected {sorted(expected)}")
    return names == expected


def check_licence(archive, top, failures):
    if b"Permission is hereby granted" not in archive.read(top + "LICENSE.txt"):
        failures.append("LICENSE.txt is not the licence")


def check_web_zip(path, failures):
    """The page's folder: every file it loads is in it, and it may load nothing else."""
    top = top_folder(path)
    with zipfile.ZipFile(path) as archive:
        hashed = {}
        for name in archive.namelist():
            found = re.fullmatch(re.escape(top) + r"(page|style|tervox)\.([0-9a-f]{16})\.(js|css)",
                                 name)
            if found and WEB_HASHED[found[1]] == found[3]:
                hashed[found[1]] = name.removeprefix(top)
                content_hash = hashlib.sha256(archive.read(name)).hexdigest()[:16]
                if content_hash != found[2]:
                    failures.append(f"{path.name}: {hashed[found[1]]} is not named by its content")
        if not holds_exactly(path, archive, top, WEB_FILES | set(hashed.values()), failures):
            return
        if set(hashed) != set(WEB_HASHED):
            failures.append(f"{path.name} holds {sorted(hashed.values())} of the page's own files")
            return
        page = archive.read(top + "index.html").decode()
        loaded = set(re.findall(r'(?:src|href)="([^"]*)"', page))
        if loaded != set(hashed.values()) | {"data:,"}:
            failures.append(f"{path.name}: index.html loads {sorted(loaded)}")
        if "Content-Security-Policy" not in page or "default-src 'none'" not in page:
            failures.append(f"{path.name}: index.html sets no policy that forbids other sources")
        service_worker = archive.read(top + "sw.js").decode()
        if not all(f'"{name}"' in service_worker for name in hashed.values()):
            failures.append(f"{path.name}: sw.js does not keep the files index.html loads")
        if b"\0asm" in archive.read(top + hashed["tervox"]):
            failures.append(f"{path.name}: {hashed['tervox']} holds raw WebAssembly, not its text")
        check_licence(archive, top, failures)


def check_zip(path, failures):
    if path.name.endswith("-web.zip"):
        check_web_zip(path, failures)
        return
    top = top_folder(path)
    with zipfile.ZipFile(path) as archive:
        if not holds_exactly(path, archive, top, ZIP_FILES, failures):
            return
        for name in ("README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"):
            text = archive.read(top + name)
            if text.count(b"\n") != text.count(b"\r\n") or not text.endswith(b"\r\n"):
                failures.append(f"{name} does not end every line in CR LF")
        check_licence(archive, top, failures)
        try:
            machine = pefile.PE(data=archive.read(top + "tervox.exe"), fast_load=True) \
                .FILE_HEADER.Machine
        except pefile.PEFormatError as error:
            failures.append(f"{path.name}: tervox.exe is no Windows program: {error}")
            return
        bits = top.rstrip("/").rsplit("-", 1)[-1]
        if machine != PE_MACHINES.get(bits):
            failures.append(f"{path.name}: tervox.exe is for PE machine {machine:#x}, "
                            f"not for {bits}")


def check_modes(name, members, failures):
    for member in members:
        executable = member.isdir() or member.name.endswith(("/bin/tervox", "/tervox"))
        if member.mode != (0o755 if executable else 0o644) or (member.uid, member.gid) != (0, 0):
            failures.append(f"{name}: {member.name} has mode {member.mode:o}, owner "
                            f"{member.uid}:{member.gid}")


# The processor a package's name gives, as readelf and the PE header name it: the tarballs name
# it as the kernel does, the DEBs as Debian does.
ELF_MACHINES = {"x86_64": "Advanced Micro Devices X86-64", "amd64": "Advanced Micro Devices X86-64",
                "aarch64": "AArch64", "arm64": "AArch64", "armv7": "ARM", "armhf": "ARM"}
PE_MACHINES = {"win32": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"],
               "win64": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]}


def readelf(program, option):
    """What readelf says of the program's bytes, or None when they are no ELF file."""
    with tempfile.NamedTemporaryFile() as file:
        file.write(program)
        file.flush()
        result = subprocess.run(["readelf", option, "-W", file.name], capture_output=True,
                                text=True, check=False)
    return result.stdout if result.returncode == 0 else None


def check_elf_machine(name, program, processor, failures):
    header = readelf(program, "--file-header") or ""
    machine = re.search(r"^\s*Machine:\s*(.*?)\s*$", header, re.MULTILINE)
    found = machine.group(1) if machine else "no ELF machine"
    if found != ELF_MACHINES.get(processor):
        failures.append(f"{name}: tervox is for {found}, not for {processor}")


def is_static_elf(program):
    """True for an ELF program that names no dynamic loader: it runs without any C library
    on the machine."""
    segments = readelf(program, "--program-headers")
    return segments is not None and not re.search(r"^\s*INTERP\s", segments, re.MULTILINE)


def check_tarball(path, failures):
    top = top_folder(path)
    with tarfile.open(path) as archive:
        members = archive.getmembers()
        names = {member.name.removeprefix(top) for member in members if not member.isdir()}
        if names != TARBALL_FILES or any(not (member.name + "/").startswith(top) for member in members):
            failures.append(f"{path.name} holds {sorted(member.name for member in members)}, "
                            f"expected {sorted(TARBALL_FILES)} in {top}")
            return
        check_modes(path.name, members, failures)
        program = archive.extractfile(top + "tervox").read()
        if not is_static_elf(program):
            failures.append(f"{path.name}: tervox is not a static Linux program")
        check_elf_machine(path.name, program, top.rstrip("/").rsplit("-", 1)[-1], failures)
        for name in ("README", "LICENSE"):
            if b"\r" in archive.extractfile(top + name).read():
                failures.append(f"{name} has CR line ends")


def check_deb(path, failures):
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(path)], check=True,
                          capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        members = archive.getmembers()
        files = {member.name for member in members if not member.isdir()}
        if files != DEB_FILES:
            failures.append(f"{path.name} holds {sorted(files)}, expected {sorted(DEB_FILES)}")
            return
        program = archive.extractfile("./usr/bin/tervox").read()
    check_modes(path.name, members, failures)
    check_elf_machine(path.name, program, path.stem.rsplit("_", 1)[-1], failures)


def main():
    failures = []
    checks = {".deb": check_deb, ".gz": check_tarball, ".zip": check_zip}
    packages = [Path(argument) for argument in sys.argv[1:]]
    if set(package.suffix for package in packages) != set(checks):
        failures.append(f"expected a DEB, a tarball and a ZIP at least, got {sys.argv[1:]}")
    for package in packages:
        checks.get(package.suffix, lambda path, _: failures.append(f"unknown: {path}"))(
            package, failures)
    for failure in failures:
        print(f"FAILED: {failure}")
    if not failures:
        print("packages hold what they should")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
