#!/usr/bin/env python3
"""Times the page in headless Chromium against the native tool on generated libraries and
prints a Markdown table.

Usage: /usr/bin/python3 bench/page_benchmark.py [--page build/web-release/web/page]
           [--native build/release/app/tervox] [--generator build/bench/bench/generate_library]
           [--runs 5] [--sizes N ...]

The page's time runs from the file chosen (its input's change event) to the symbol file ready
to save (the download link shown), read from the page's own clock; the native time is the whole
process. Runs alternate, page then native, after one warm-up each, and the figure to quote is
the median of the pair-by-pair ratios. The first saved symbol file of each size must equal the
generator's. The tab's peak memory is the renderer process's peak resident size (VmHWM), in a
browser started afresh for each size.
"""

import argparse
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "web"))
from page_test import (choose, save_download, serve, start_browser,  # noqa: E402
                       wait_until_ready)

# Notes in the page when the file is chosen and when the link to save it appears.
WATCH = """
window.benchTimes = {};
document.getElementById('library').addEventListener('change',
    () => { window.benchTimes.chosen = performance.now(); }, {capture: true});
window.benchObserver?.disconnect();
window.benchObserver = new MutationObserver(() => {
  const newest = document.querySelector('#results .result');
  if (newest !== null && !newest.querySelector('.download').hidden) {
    window.benchTimes.ready = window.benchTimes.ready ?? performance.now();
  }
}).observe(document.getElementById('results'), {attributes: true, childList: true,
                                                 subtree: true});
"""


def renderer_peak_bytes():
    """The largest peak resident size of Chromium's renderer processes."""
    peak = 0
    for process in Path("/proc").iterdir():
        try:
            command = (process / "cmdline").read_bytes()
            if b"chromium" not in command or b"--type=renderer" not in command:
                continue
            for line in (process / "status").read_text().splitlines():
                if line.startswith("VmHWM:"):
                    peak = max(peak, int(line.split()[1]) * 1024)
        except OSError:
            continue
    return peak


def page_run(driver, downloads, library, check=None):
    """Seconds from the file chosen to the symbol file ready; checks the saved bytes if given."""
    driver.execute_script(WATCH)
    choose(driver, library)
    deadline = time.monotonic() + 600
    while time.monotonic() < deadline:
        times = driver.execute_script("return window.benchTimes;")
        if "ready" in times:
            break
        status = driver.find_element("id", "status").text
        if "not converted" in status or "stopped" in status:
            sys.exit(f"the page did not convert {library}: {status}")
        time.sleep(0.02)
    else:
        sys.exit(f"the page took over 600 s for {library}")
    if check is not None:
        if save_download(driver, downloads, "lib01.asm") != check.read_bytes():
            sys.exit(f"the page saved a wrong symbol file for {library}")
    return (times["ready"] - times["chosen"]) / 1000


def native_run(native, directory):
    start = time.perf_counter()
    subprocess.run([str(native), "lib01.vkp"], cwd=directory, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def native_peak_bytes(native, directory):
    report = directory / "rss.txt"
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, str(native), "lib01.vkp"],
                   cwd=directory, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   check=True)
    return int(report.read_text().split()[-1]) * 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", default="build/web-release/web/page", type=Path)
    parser.add_argument("--native", default="build/release/app/tervox", type=Path)
    parser.add_argument("--generator", default="build/bench/bench/generate_library", type=Path)
    parser.add_argument("--runs", default=5, type=int)
    parser.add_argument("--sizes", nargs="+", type=int, default=[100_000, 1_000_000])
    options = parser.parse_args()
    native = options.native.resolve()
    work = Path(tempfile.mkdtemp(prefix="tervox-page-bench-"))
    server = serve(options.page.resolve())
    mib = 2**20
    print("| entries | library MiB | native s | page s | page/native (median of pairs) | "
          "native peak RSS MiB | tab peak RSS MiB |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for size in options.sizes:
        directory = work / str(size)
        directory.mkdir()
        library, expected = directory / "lib01.vkp", directory / "expected.asm"
        subprocess.run([options.generator, str(size), library, expected], check=True)
        downloads = directory / "downloads"
        downloads.mkdir()
        driver = start_browser(directory / "profile", downloads)
        try:
            driver.get(f"http://127.0.0.1:{server.server_port}/index.html")
            wait_until_ready(driver)
            page_run(driver, downloads, library, check=expected)  # also the warm-up
            native_peak = native_peak_bytes(native, directory)  # also the warm-up
            if (directory / "lib01.asm").read_bytes() != expected.read_bytes():
                sys.exit(f"the native tool wrote a wrong symbol file for {size} entries")
            runs = [(page_run(driver, downloads, library), native_run(native, directory))
                    for _ in range(options.runs)]
            tab_peak = renderer_peak_bytes()
        finally:
            driver.quit()
        ratio = statistics.median(page / ours for page, ours in runs)
        print(f"| {size:,} | {library.stat().st_size / mib:.1f} | "
              f"{statistics.median(ours for _, ours in runs):.3f} | "
              f"{statistics.median(page for page, _ in runs):.3f} | {ratio:.2f} | "
              f"{native_peak / mib:.1f} | {tab_peak / mib:.1f} |", flush=True)
    server.shutdown()


if __name__ == "__main__":
    main()
