#!/usr/bin/env python3
"""Times tervox against the baseline on generated libraries and prints a Markdown table.

Usage: bench/run_benchmarks.py [--build build/bench] [--tool TERVOX] [--work DIR] [--runs 15]
           [--sizes N ...]

TERVOX is the program measured, the build's own by default; the release build
(build/release/app/tervox) is the one whose figures docs/performance.md shows. For each size it
generates a library and the symbol file it must give, checks that tervox
writes exactly that file, then runs tervox and the baseline in turn, A B A B ..., after one
warm-up each. The figure to quote is the median of the pair-by-pair ratios: it holds when the
machine's speed drifts between runs. Size 0 is an empty library, the start-up cost alone.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def timed(command, cwd):
    """Wall, user and system seconds of one run, from the kernel's accounting of that child."""
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command[0]} failed in {cwd}")
    return elapsed, usage.ru_utime, usage.ru_stime


def peak_rss_bytes(command, cwd):
    """Peak RSS from GNU time: a child of this interpreter would count the interpreter's pages."""
    report = Path(cwd) / "rss.txt"
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command, cwd=cwd,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    return int(report.read_text().split()[-1]) * 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/bench", type=Path)
    parser.add_argument("--tool", type=Path)
    parser.add_argument("--work", type=Path)
    parser.add_argument("--runs", default=15, type=int)
    parser.add_argument("--sizes", nargs="+", type=int,
                        default=[0, 5_000, 100_000, 1_000_000, 5_000_000])
    options = parser.parse_args()
    build = options.build.resolve()
    tervox = str((options.tool or build / "app" / "tervox").resolve())
    baseline = str(build / "bench" / "baseline")
    work = options.work or Path(tempfile.mkdtemp(prefix="tervox-bench-"))
    mib = 2**20
    print("| entries | library MiB | tervox s | baseline s | tervox/baseline (median of pairs) | "
          "tervox user s | tervox sys s | baseline user s | baseline sys s | tervox peak RSS MiB"
          " | RSS limit MiB |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for size in options.sizes:
        directory = work / str(size)
        directory.mkdir(parents=True, exist_ok=True)
        library, expected = directory / "lib01.vkp", directory / "expected.asm"
        if not library.exists() or not expected.exists():
            subprocess.run([build / "bench" / "generate_library", str(size), library, expected],
                           check=True)
        ours = [tervox, library.name]
        floor = [baseline, library.name, expected.name, "baseline.asm"]
        rss = peak_rss_bytes(ours, directory)  # also the warm-up
        peak_rss_bytes(floor, directory)
        if (directory / "lib01.asm").read_bytes() != expected.read_bytes():
            sys.exit(f"tervox wrote a wrong symbol file for {size} entries")
        runs = [(timed(ours, directory), timed(floor, directory)) for _ in range(options.runs)]
        median = lambda values: statistics.median(values)
        ratio = median(a[0] / b[0] for a, b in runs)
        library_bytes = library.stat().st_size
        print(f"| {size:,} | {library_bytes / mib:.1f} | {median(a[0] for a, _ in runs):.4f} | "
              f"{median(b[0] for _, b in runs):.4f} | {ratio:.3f} | "
              f"{median(a[1] for a, _ in runs):.3f} | {median(a[2] for a, _ in runs):.3f} | "
              f"{median(b[1] for _, b in runs):.3f} | {median(b[2] for _, b in runs):.3f} | "
              f"{rss / mib:.1f} | {(1.6 * library_bytes + 8 * mib) / mib:.1f} |", flush=True)


if __name__ == "__main__":
    main()
