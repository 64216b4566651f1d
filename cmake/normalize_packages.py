#!/usr/bin/env python3
"""Rewrites the packages cpack made so that their bytes follow from the staged files alone, not
from the file system or the user they were built on.

Usage: normalize_packages.py SOURCE_DATE_EPOCH PACKAGE...

- A ZIP gets its entries in name order (cpack takes the order of the directory listing, which
  differs between file systems) and loses the extra fields that carry the builder's user and
  group ids.
- A DEB gets the Installed-Size that dpkg-gencontrol would compute (cpack adds up the sizes the
  file system reports for directories, 4096 on one, 40 on another), and ar members with the
  mode and owner dpkg-deb gives them, not those of cpack's temporary files.
"""

import gzip
import io
import re
import sys
import tarfile
import time
import zipfile

AR_MAGIC = b"!<arch>\n"
AR_HEADER_SIZE = 60


def normalize_zip(path, epoch):
    with zipfile.ZipFile(path) as original:
        entries = [(info, original.read(info)) for info in original.infolist()]
    date_time = time.gmtime(epoch)[:6]
    with zipfile.ZipFile(path, "w") as rewritten:
        for info, data in sorted(entries, key=lambda entry: entry[0].filename):
            entry = zipfile.ZipInfo(info.filename, date_time)
            entry.create_system = 3  # Unix, so that the modes below count
            entry.external_attr = info.external_attr
            if info.is_dir():
                entry.compress_type = zipfile.ZIP_STORED
                rewritten.writestr(entry, b"")
            else:
                entry.compress_type = zipfile.ZIP_DEFLATED
                rewritten.writestr(entry, data, compresslevel=9)


def ar_members(package):
    if not package.startswith(AR_MAGIC):
        raise ValueError("not an ar archive")
    members, offset = [], len(AR_MAGIC)
    while offset < len(package):
        header = package[offset:offset + AR_HEADER_SIZE]
        size = int(header[48:58])
        start = offset + AR_HEADER_SIZE
        members.append((header[0:16], header[16:28], package[start:start + size]))
        offset = start + size + size % 2  # members start at even offsets
    return members


def ar_archive(members):
    out = bytearray(AR_MAGIC)
    for name, mtime, data in members:
        out += name + mtime + b"0".ljust(6) + b"0".ljust(6) + b"100644".ljust(8)
        out += str(len(data)).encode().ljust(10) + b"`\n" + data
        if len(data) % 2:
            out += b"\n"
    return bytes(out)


def installed_kib(data_tar):
    """dpkg-gencontrol's rule: each file's size in whole KiB, rounded up; 1 KiB for a directory
    or other entry; nothing for a second name of a file already counted."""
    total = 0
    with tarfile.open(fileobj=io.BytesIO(data_tar), mode="r:*") as archive:
        for member in archive:
            if member.isfile() or member.issym():
                total += -(-(len(member.linkname) if member.issym() else member.size) // 1024)
            elif not member.islnk():
                total += 1
    return total


def with_installed_size(control_tar, kib):
    rewritten = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(gzip.decompress(control_tar))) as original, \
            tarfile.open(fileobj=rewritten, mode="w", format=original.format) as copy:
        for member in original:
            data = original.extractfile(member).read() if member.isfile() else None
            if member.name in ("./control", "control"):
                data, count = re.subn(rb"(?m)^Installed-Size: \d+$",
                                      b"Installed-Size: %d" % kib, data)
                if count != 1:
                    raise ValueError("the control file has no Installed-Size line")
                member.size = len(data)
            copy.addfile(member, io.BytesIO(data) if data is not None else None)
    return gzip.compress(rewritten.getvalue(), compresslevel=9, mtime=0)


def normalize_deb(path):
    with open(path, "rb") as file:
        members = ar_members(file.read())
    names = [name.rstrip(b" /") for name, _, _ in members]
    if len(names) != 3 or names[1] != b"control.tar.gz" or not names[2].startswith(b"data.tar"):
        raise ValueError(f"unexpected members {names}")
    kib = installed_kib(members[2][2])
    name, mtime, control = members[1]
    members[1] = (name, mtime, with_installed_size(control, kib))
    with open(path, "wb") as file:
        file.write(ar_archive(members))


def main():
    epoch = int(sys.argv[1])
    for path in sys.argv[2:]:
        if path.endswith(".zip"):
            normalize_zip(path, epoch)
        elif path.endswith(".deb"):
            normalize_deb(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
