#!/usr/bin/env python3
"""Renders the man page as man(1) would and fails on any warning from the formatter, or when a
message the program can print is missing from the page.

Usage: man_page_test.py MAN_PAGE RUN_SOURCE...
"""

import re
import subprocess
import sys
from pathlib import Path


def main():
    page, run_sources = Path(sys.argv[1]), [Path(name) for name in sys.argv[2:]]
    try:
        rendered = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", str(page)],
                                  capture_output=True, text=True, check=False)
    except FileNotFoundError:
        print("FAILED: groff is not installed (Debian: groff-base)")
        return 1
    if rendered.returncode != 0 or rendered.stderr:
        print(f"FAILED: groff exited with {rendered.returncode}:\n{rendered.stderr}")
        return 1
    roff = page.read_text()
    messages = re.findall(r'"(Error[^"]*?) ?"',
                          "\n".join(source.read_text() for source in run_sources))
    if not messages:
        print(f"FAILED: no messages found in {[str(source) for source in run_sources]}")
        return 1
    missing = [message for message in messages if f'"{message} "' not in roff]
    if missing:
        print(f"FAILED: the man page does not name {missing}")
        return 1
    print(f"passed: no warnings, all {len(messages)} messages described")
    return 0


if __name__ == "__main__":
    sys.exit(main())
