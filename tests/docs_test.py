#!/usr/bin/env python3
"""Checks what the documents show against what the tool really does: every console sample
against a real run on the shipped example, and every assembled symbol they show against the
assembler's own listing of the example's symbol file.

Usage: docs_test.py DOCUMENT... -- TOOL [ARGS...]   (TOOL may be an emulator running the tool)
"""

import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
BANNER = "/**/Tervox /**/"


def plain(line):
    """A document's line as the reader sees it: without its indent, and without roff's
    escapes of a hyphen."""
    return line.strip().replace("\\-", "-")


def console_samples(text):
    """Each console sample: the lines from the banner on, up to the end of the sample."""
    lines = [plain(line) for line in text.splitlines()]
    samples = []
    for start, line in enumerate(lines):
        if line == BANNER:
            sample = []
            for following in lines[start:]:
                if not following or following.startswith(("```", ".", "$")):
                    break
                sample.append(following)
            samples.append(sample)
    return samples


def matches(sample_line, real_line):
    """The time is the one figure that differs from run to run."""
    if real_line.startswith("Done! Time: "):
        return re.fullmatch(r"Done! Time: \d+ms", sample_line) is not None
    return sample_line == real_line


def main():
    split = sys.argv.index("--")
    documents = [Path(name) for name in sys.argv[1:split]]
    # The tool runs in a folder of its own, so a relative path to it must not break.
    tool = [str(Path(word).resolve()) if Path(word).is_file() else word
            for word in sys.argv[split + 1:]]
    failures = []
    with tempfile.TemporaryDirectory(prefix="tervox-docs-") as work:
        work = Path(work)
        (work / "lib01.vkp").write_bytes((ROOT / "examples" / "lib01.vkp").read_bytes())
        run = subprocess.run(tool + ["lib01.vkp"], cwd=work, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, check=True)
        # A document cannot show the space the prompt ends in.
        real = [line.rstrip() for line in run.stdout.splitlines()]
        subprocess.run(["as", "-o", "lib01.o", "lib01.asm"], cwd=work, check=True)
        listing = set(subprocess.run(["nm", "lib01.o"], cwd=work, check=True,
                                     capture_output=True, text=True).stdout.splitlines())
    for document in documents:
        text = document.read_text()
        samples = console_samples(text)
        if not samples:
            failures.append(f"{document.name} shows no console sample")
        for sample in samples:
            # A page shows the report without the prompt; a console shows all four lines.
            if not 3 <= len(sample) <= len(real) or not all(map(matches, sample, real)):
                failures.append(f"{document.name} shows {sample}, the tool prints {real}")
        for symbol in re.findall(r"^\s*([0-9a-f]{16} a \w+)\s*$", text, re.MULTILINE):
            if symbol not in listing:
                failures.append(f"{document.name} shows '{symbol}', which nm does not list")
    for failure in failures:
        print(f"FAILED: {failure}")
    if not failures:
        print(f"passed: the console samples of {len(documents)} documents match the tool")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
