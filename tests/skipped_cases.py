#!/usr/bin/env python3
"""Lists the cases the suite skipped, one line each with the reason the case gave, from the
notes skipped cases leave (TERVOX_SKIP_NOTE), so that a skip is told from a fault without -V.

Usage: skipped_cases.py NOTES_FOLDER"""

import sys
from pathlib import Path


def main():
    notes = sorted(Path(sys.argv[1]).glob("*")) if Path(sys.argv[1]).is_dir() else []
    for note in notes:
        print(f"skipped: {note.name}: {note.read_text(encoding='utf-8').strip()}")
    print(f"{len(notes)} cases skipped" if notes else "no case was skipped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
