#!/usr/bin/env python3
"""Peak memory of tervox on libraries of one shape each, from short lines to one huge line, as a
multiple of the library's size, and prints a Markdown table.

Usage: bench/long_lines_benchmark.py [--mib 128] [--work DIR] TERVOX [TERVOX ...]

Each TERVOX is a build of the tool, measured side by side on the same files; the peak resident
size comes from GNU time (`/usr/bin/time`, Debian package `time`), which counts the tool alone.
"""

import argparse
import subprocess
import tempfile
from pathlib import Path

MIB = 2**20


def shapes(size):
    """Each shape's name and the bytes of a library of about `size` bytes."""
    def lines(length, count):
        return b"A B 78563412 ;int " + b"x" * (length - 26) + b"(void)\r\n", count

    return {
        "one skipped ';' line": (b";" + b"x" * (size - 1), 1),
        "one entry line": (b"A B 78563412 ;" + b"x" * (size - 14), 1),
        # Lengths that no block size divides, so that lines end anywhere in a block.
        "lines of 4,000,000 bytes": lines(4_000_000, size // 4_000_000),
        "lines of 250,000 bytes": lines(250_000, size // 250_000),
        "lines of 250 bytes": lines(250, size // 250),
    }


def peak_bytes(tool, directory):
    report = directory / "peak.txt"
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, str(tool), "lib.vkp"],
                   cwd=directory, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    return int(report.read_text().split()[-1]) * 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mib", type=int, default=128)
    parser.add_argument("--work", type=Path)
    parser.add_argument("tools", nargs="+", type=Path)
    options = parser.parse_args()
    work = options.work or Path(tempfile.mkdtemp(prefix="tervox-long-lines-"))
    tools = [tool.resolve() for tool in options.tools]
    print("| library | MiB | " + " | ".join(f"peak / library ({tool})" for tool in tools) + " |")
    print("|---|---:|" + "---:|" * len(tools))
    for name, (line, count) in shapes(options.mib * MIB).items():
        library = work / "lib.vkp"
        with open(library, "wb") as file:
            for _ in range(count):
                file.write(line)
        size = library.stat().st_size
        peaks = [peak_bytes(tool, work) for tool in tools]
        print(f"| {name} | {size / MIB:.0f} | " +
              " | ".join(f"{peak / size:.2f} ({peak / MIB:.0f} MiB)" for peak in peaks) + " |",
              flush=True)
        (work / "lib.asm").unlink(missing_ok=True)


if __name__ == "__main__":
    main()
