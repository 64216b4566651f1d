#!/usr/bin/env python3
"""Processor time of tervox on a library whose one long line grows while it is read, against the
same library at rest, and prints a Markdown table.

Usage: bench/growing_line_benchmark.py [--mib 64] [--runs 5] [--work DIR] TERVOX [TERVOX ...]

A writer appends 4 KiB to the line every millisecond until the line has grown by a MiB, then
ends it; the tool reads the library meanwhile. Each TERVOX is a build of the tool, measured side
by side on the same files; the time is the tool's own user and system time, from the kernel's
accounting of that child, the median of the runs.
"""

import argparse
import os
import statistics
import subprocess
import tempfile
import threading
import time
from pathlib import Path

MIB = 2**20


def processor_seconds(tool, directory):
    child = subprocess.Popen([str(tool), "lib.vkp"], cwd=directory, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        raise SystemExit(f"{tool} failed with status {status}")
    return usage.ru_utime + usage.ru_stime


def grow(path, piece, pieces):
    with open(path, "ab", buffering=0) as library:
        for _ in range(pieces):
            library.write(piece)
            time.sleep(0.001)
        library.write(b"(void)\n")


def measure(tool, directory, head, growing):
    (directory / "lib.vkp").write_bytes(head)
    writer = None
    if growing:
        writer = threading.Thread(target=grow, args=(directory / "lib.vkp", b"x" * 4096, 256))
        writer.start()
    seconds = processor_seconds(tool, directory)
    if writer:
        writer.join()
    return seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tools", nargs="+", type=Path)
    parser.add_argument("--mib", type=int, default=64)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", type=Path)
    arguments = parser.parse_args()
    head = b"A B 78563412 ;int " + b"x" * (arguments.mib * MIB)
    at_rest = head + b"x" * (4096 * 256) + b"(void)\n"
    print("| tool | at rest, s | growing, s | growing / at rest |")
    print("|---|---:|---:|---:|")
    with tempfile.TemporaryDirectory(dir=arguments.work) as work:
        directory = Path(work)
        for tool in arguments.tools:
            rest = statistics.median(measure(tool.resolve(), directory, at_rest, False)
                                     for _ in range(arguments.runs))
            growing = statistics.median(measure(tool.resolve(), directory, head, True)
                                        for _ in range(arguments.runs))
            print(f"| {tool} | {rest:.3f} | {growing:.3f} | {growing / rest:.2f} |")


if __name__ == "__main__":
    main()
