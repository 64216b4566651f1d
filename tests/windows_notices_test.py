#!/usr/bin/env python3
"""Checks the ZIP's third-party notices against what the linker put into tervox.exe: every
runtime piece linked in has its notice, and every notice is of a piece linked in.

Usage: windows_notices_test.py LINK_MAP NOTICES
"""

import re
import sys
from pathlib import Path

# Each notice's number, and the archive members it covers: (archive pattern, member pattern).
# The first match counts, so the narrow patterns of a library come before its catch-all.
GCC, MINGW, GDTOA, PFORMAT, WINPTHREADS = 1, 2, 3, 4, 5
PIECES = [
    (r"lib(stdc\+\+|gcc|gcc_eh|ssp|ssp_nonshared)\.a", r".*", GCC),
    (r"libmingwex\.a", r".*-(dmisc|gdtoa|gethex|gmisc|g_\w+|hd_init|hexnan|misc|smisc|strtod\w*"
                      r"|strtof|strtopx|sum|ulp)\.o", GDTOA),
    (r"libmingwex\.a", r".*-mingw_pformat\.o", PFORMAT),
    (r"lib(mingwex|mingw32|moldname)\.a", r".*", MINGW),
    (r"libpthread\.a", r".*", WINPTHREADS),
    # Import libraries of Windows' own DLLs, made by mingw-w64: they hold only the names of
    # what the DLLs export.
    (r"lib(msvcrt|kernel32|advapi32|user32|shell32|ole32|oleaut32|gdi32|comdlg32|uuid"
     r"|winspool)\.a", r".*", MINGW),
]
OWN = {"libtervox_convert.a", "libtervox_conversion.a", "libtervox_system.a"}


def linked_members(link_map):
    """The archive members the linker took, from the map's first section."""
    text = link_map.read_text(errors="replace")
    section = text.split("Archive member included", 1)[1]
    section = re.split(r"\n(Allocating common symbols|Discarded input sections|Memory Configuration)",
                       section, maxsplit=1)[0]
    return sorted(set(re.findall(r"^\S*?([^/\s]+\.a)\(([^)]+)\)", section, re.MULTILINE)))


def notice_of(archive, member):
    for archive_pattern, member_pattern, notice in PIECES:
        if re.fullmatch(archive_pattern, archive) and re.fullmatch(member_pattern, member):
            return notice
    return None


def main():
    link_map, notices = Path(sys.argv[1]), Path(sys.argv[2])
    failures = []
    needed = {}
    for archive, member in linked_members(link_map):
        if archive in OWN:
            continue
        notice = notice_of(archive, member)
        if notice is None:
            failures.append(f"{archive}({member}) is linked in, and no notice covers it")
        else:
            needed.setdefault(notice, f"{archive}({member})")
    given = {int(number) for number in
             re.findall(r"^(\d+)\. .*\r?\n-+\r?$", notices.read_text(), re.MULTILINE)}
    for notice in sorted(set(needed) - given):
        failures.append(f"notice {notice} is missing, and {needed[notice]} needs it")
    for notice in sorted(given - set(needed)):
        failures.append(f"notice {notice} is of nothing the executable holds")
    if not needed:
        failures.append(f"no runtime piece found in {link_map}")
    for failure in failures:
        print(f"FAILED: {failure}")
    if not failures:
        print(f"notices {sorted(given)} cover the {len(linked_members(link_map))} members linked in")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
