#!/usr/bin/env python3
"""Runs the package normalizer on small packages made the way cpack makes them on some machine
(entries in listing order, the builder's ids, directory sizes in the Installed-Size) and reads
the results back, the DEB through dpkg-deb itself.

Usage: normalize_packages_test.py NORMALIZE_PACKAGES_PY
"""

import io
import lzma
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

NORMALIZER = sys.argv.pop(1)
EPOCH = 1797930574
UNIX_IDS_FIELD = b"\x75\x78\x0b\x00\x01\x04\xe8\x03\x00\x00\x04\xe8\x03\x00\x00"  # uid/gid 1000


def normalize(path):
    subprocess.run([sys.executable, NORMALIZER, str(EPOCH), str(path)], check=True)


def ar_member(name, data, mode=b"100600", owner=b"1000"):
    header = name.ljust(16) + b"1700000000".ljust(12) + owner.ljust(6) + owner.ljust(6)
    header += mode.ljust(8) + str(len(data)).encode().ljust(10) + b"`\n"
    return header + data + (b"\n" if len(data) % 2 else b"")


def tar_of(entries, compression):
    """entries: (name, kind, payload) with kind 'dir', 'file', 'symlink' or 'hardlink'."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:" + compression) as archive:
        for name, kind, payload in entries:
            member = tarfile.TarInfo(name)
            member.uid = member.gid = 1000
            if kind == "dir":
                member.type, member.mode = tarfile.DIRTYPE, 0o755
                archive.addfile(member)
            elif kind == "file":
                member.size = len(payload)
                archive.addfile(member, io.BytesIO(payload))
            else:
                member.type = tarfile.SYMTYPE if kind == "symlink" else tarfile.LNKTYPE
                member.linkname = payload
                archive.addfile(member)
    return out.getvalue()


CONTROL = (b"Package: sample\nVersion: 1.0\nArchitecture: amd64\nMaintainer: Nobody <n@x.invalid>\n"
           b"Installed-Size: 9999\nDescription: a sample\n more words\n")


class NormalizePackages(unittest.TestCase):
    def setUp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.directory = Path(directory.name)

    def test_zip_entries_come_in_name_order_without_the_builders_ids(self):
        path = self.directory / "sample.zip"
        listed = [("tervox.exe", 0o100755, b"MZ program"), ("examples/", 0o40755, b""),
                  ("README.txt", 0o100644, b"read me\r\n"),
                  ("examples/lib01.vkp", 0o100644, b"library\r\n")]
        with zipfile.ZipFile(path, "w") as archive:
            for name, mode, data in listed:
                entry = zipfile.ZipInfo(name, (2030, 1, 2, 3, 4, 6))
                entry.create_system, entry.external_attr, entry.extra = 3, mode << 16, UNIX_IDS_FIELD
                archive.writestr(entry, data)
        normalize(path)
        with zipfile.ZipFile(path) as archive:
            self.assertIsNone(archive.testzip())
            self.assertEqual(archive.namelist(), sorted(name for name, _, _ in listed))
            for name, mode, data in listed:
                entry = archive.getinfo(name)
                self.assertEqual(archive.read(name), data, name)
                self.assertEqual(entry.external_attr >> 16, mode, name)
                self.assertEqual(entry.extra, b"", name)
                self.assertEqual(entry.date_time, time.gmtime(EPOCH)[:6], name)

    def test_deb_gets_the_installed_size_dpkg_computes_and_plain_member_headers(self):
        data = tar_of([("./usr/", "dir", None), ("./usr/bin/", "dir", None),
                       ("./usr/bin/one-byte", "file", b"x"),
                       ("./usr/bin/one-kib", "file", b"k" * 1024),
                       ("./usr/bin/just-over", "file", b"o" * 1025),
                       ("./usr/bin/link", "symlink", "one-byte"),
                       ("./usr/bin/second-name", "hardlink", "./usr/bin/one-kib")], "xz")
        md5sums = b"0123 usr/bin/one-byte\n"
        control = tar_of([("./md5sums", "file", md5sums), ("./control", "file", CONTROL)], "gz")
        path = self.directory / "sample.deb"
        path.write_bytes(b"!<arch>\n" + ar_member(b"debian-binary", b"2.0\n")
                         + ar_member(b"control.tar.gz", control) + ar_member(b"data.tar.xz", data))
        normalize(path)

        # Two directories, 1 + 1 + 2 KiB of files, 1 for the symbolic link, none for the second name.
        field = subprocess.run(["dpkg-deb", "--field", str(path), "Installed-Size"], check=True,
                               capture_output=True, text=True).stdout
        self.assertEqual(field.strip(), "7")
        extracted = self.directory / "control"
        subprocess.run(["dpkg-deb", "--control", str(path), str(extracted)], check=True)
        self.assertEqual((extracted / "control").read_bytes(),
                         CONTROL.replace(b"Installed-Size: 9999", b"Installed-Size: 7"))
        self.assertEqual((extracted / "md5sums").read_bytes(), md5sums)
        fsys = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(path)], check=True,
                              capture_output=True).stdout
        self.assertEqual(fsys, lzma.decompress(data))

        package = path.read_bytes()
        offset = 8
        for name in (b"debian-binary", b"control.tar.gz", b"data.tar.xz"):
            header = package[offset:offset + 60]
            self.assertEqual(header[:16].rstrip(), name)
            self.assertEqual(header[16:28].rstrip(), b"1700000000", name)
            self.assertEqual(header[28:40].split(), [b"0", b"0"], name)
            self.assertEqual(header[40:48].rstrip(), b"100644", name)
            size = int(header[48:58])
            offset += 60 + size + size % 2
        self.assertEqual(offset, len(package))


if __name__ == "__main__":
    unittest.main()
