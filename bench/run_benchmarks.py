#!/usr/bin/env python3
"""Times tervox against the baseline on generated libraries and prints a Markdown table.

Usage: bench/run_benchmarks.py [--build build/bench] [--work DIR] [--runs 5] [--sizes N ...]

For each size it generates a library and the symbol file it must give, checks that tervox
writes exactly that file, then runs tervox and the baseline alternately (one warm-up each, then
--runs timed runs each) and reports medians of wall time and the peak resident set size.
"""

import argparse
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def measure(command, cwd):
    """Runs a command with no input; gives its wall, user and system seconds and peak RSS in
    bytes.

    GNU time reports the peak RSS: a child forked from this interpreter would count the
    interpreter's own pages too."""
    rss_file = Path(cwd) / "rss.txt"
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", rss_file] + command, cwd=cwd,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    elapsed = time.perf_counter() - start
    user, system, rss = rss_file.read_text().split()[-3:]
    return elapsed, float(user), float(system), int(rss) * 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/bench", type=Path)
    parser.add_argument("--work", type=Path)
    parser.add_argument("--runs", default=9, type=int)
    parser.add_argument("--sizes", nargs="+", type=int,
                        default=[5_000, 100_000, 1_000_000, 5_000_000])
    options = parser.parse_args()
    build = options.build.resolve()
    tervox = build / "app" / "tervox"
    baseline = build / "bench" / "baseline"
    work = options.work or Path(tempfile.mkdtemp(prefix="tervox-bench-"))
    work.mkdir(parents=True, exist_ok=True)

    rows = []
    cpu_rows = []
    for size in options.sizes:
        library, expected = work / f"lib{size}.vkp", work / f"expected{size}.asm"
        if not library.exists() or not expected.exists():
            subprocess.run([build / "bench" / "generate_library", str(size), library, expected],
                           check=True)
        commands = {
            "tervox": [tervox, library.name],
            "baseline": [baseline, library.name, expected.name, "baseline.asm"],
        }
        times = {name: [] for name in commands}
        cpu = {name: [] for name in commands}
        peak = {name: 0 for name in commands}
        for run in range(options.runs + 1):
            for name, command in commands.items():
                elapsed, user, system, rss = measure(command, work)
                if run > 0:  # the first round only warms the caches
                    times[name].append(elapsed)
                    cpu[name].append((user, system))
                    peak[name] = max(peak[name], rss)
            if (work / f"lib{size}.asm").read_bytes() != expected.read_bytes():
                sys.exit(f"tervox wrote a wrong symbol file for {size} entries")
        library_bytes = library.stat().st_size
        median = {name: statistics.median(values) for name, values in times.items()}
        rows.append((size, library_bytes, median["tervox"], median["baseline"], peak["tervox"]))
        split = {name: tuple(statistics.median(part) for part in zip(*values))
                 for name, values in cpu.items()}
        cpu_rows.append((size, split["tervox"], split["baseline"]))
        print(f"measured {size} entries", file=sys.stderr)

    mib = 2**20
    print("| entries | library MiB | tervox s | baseline s | tervox/baseline | tervox peak RSS MiB"
          " | RSS/library | RSS limit MiB | entries/s |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for size, library_bytes, ours, floor, rss in rows:
        limit = 1.7 * library_bytes + 8 * mib
        print(f"| {size:,} | {library_bytes / mib:.1f} | {ours:.3f} | {floor:.3f} | "
              f"{ours / floor:.3f} | {rss / mib:.1f} | {rss / library_bytes:.2f} | "
              f"{limit / mib:.1f} | {size / ours:,.0f} |")
    print("\n| entries | tervox user s | tervox system s | baseline user s | baseline system s |")
    print("|---:|---:|---:|---:|---:|")
    for size, (ours_user, ours_system), (floor_user, floor_system) in cpu_rows:
        print(f"| {size:,} | {ours_user:.2f} | {ours_system:.2f} | {floor_user:.2f} | "
              f"{floor_system:.2f} |")
    per_entry = {size: ours / size for size, _, ours, _, _ in rows}
    if 100_000 in per_entry and 5_000_000 in per_entry:
        print(f"\ntime per entry at 5,000,000 / at 100,000: "
              f"{per_entry[5_000_000] / per_entry[100_000]:.3f}")


if __name__ == "__main__":
    main()
