#!/usr/bin/env python3
"""Runs the tervox executable as a user would and checks what it prints, returns and writes.

Usage: run_e2e.py --list | run_e2e.py CASE -- TOOL [ARGS...]
The cases live in cases_*.py by concern, each registered with harness.case; harness.py says
which environment variables they read.
"""

import sys

import cases_console  # noqa: F401  each module registers its cases
import cases_conversion  # noqa: F401
import cases_errors  # noqa: F401
import cases_interruption  # noqa: F401
import cases_names  # noqa: F401
import cases_warnings  # noqa: F401
from harness import main

if __name__ == "__main__":
    sys.exit(main())
