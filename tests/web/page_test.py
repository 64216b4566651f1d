#!/usr/bin/env python3
"""Uses the page in headless Chromium as a user would, through its file chooser and by dropping
files on it, and checks what it shows and what it lets the user save against the native tool.

Usage: page_test.py --list | page_test.py CASE --page FOLDER --native TOOL --screenshots FOLDER
The page is served from 127.0.0.1 only, or opened from its folder (file://). Needs chromium,
chromium-driver and python3-selenium (Debian).
"""

import argparse
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import LIBRARY, expect  # noqa: E402  the end-to-end cases' library and expect

EXAMPLE = ROOT / "examples" / "lib01.vkp"
BOM = b"\xef\xbb\xbf"
CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the page's folder and notes every path asked for."""

    def log_message(self, *_):
        pass

    def do_GET(self):
        self.server.requests.append(self.path)
        super().do_GET()


def serve(folder):
    handler = functools.partial(QuietHandler, directory=str(folder))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.requests = []
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_browser(profile, downloads):
    options = webdriver.ChromeOptions()
    for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", f"--user-data-dir={profile}", "--window-size=1000,900"):
        options.add_argument(flag)
    # Chromium's sandbox will not start as root; the project's users run it unprivileged.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {"download.default_directory": str(downloads),
                                              "download.prompt_for_download": False})
    # What the page logs, so that an error in its script fails the case.
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    chromedriver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    driver = webdriver.Chrome(service=Service(chromedriver), options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": str(downloads)})
    return driver


def wait_for(driver, condition, what, timeout=60):
    try:
        return WebDriverWait(driver, timeout).until(lambda _: condition())
    except TimeoutException:
        status = driver.find_element(By.ID, "status").text
        raise AssertionError(f"{what} within {timeout} s; the page says: {status!r}") from None


def status_text(driver):
    return driver.find_element(By.ID, "status").text


def wait_until_ready(driver):
    wait_for(driver, lambda: status_text(driver).startswith("Ready"), "the converter was not ready")


def choose(driver, path):
    driver.find_element(By.ID, "library").send_keys(str(path))


def drop(driver, path):
    """Drops the file on the drop zone as a file manager would: the browser's own File of it,
    in a drop event's data."""
    picker = driver.execute_script(
        "const input = document.createElement('input');"
        "input.type = 'file'; input.id = 'test-drop-source'; input.hidden = true;"
        "document.body.append(input); return input;")
    picker.send_keys(str(path))
    driver.execute_script(
        "const input = document.getElementById('test-drop-source');"
        "const data = new DataTransfer(); data.items.add(input.files[0]); input.remove();"
        "const zone = document.getElementById('drop-zone');"
        "for (const type of ['dragenter', 'dragover', 'drop']) {"
        "  zone.dispatchEvent(new DragEvent(type, {bubbles: true, cancelable: true,"
        "                                         dataTransfer: data}));"
        "}")


def wait_for_outcome(driver, name):
    """The outcome of converting the library `name`: the report's lines and whether the page
    offers a symbol file."""
    wait_for(driver, lambda: status_text(driver).startswith(
        (f"{name} converted", f"{name} was not converted")), f"{name} was not converted")
    report = driver.find_element(By.ID, "report").get_attribute("textContent")
    offered = driver.find_element(By.ID, "download").is_displayed()
    return report.splitlines(), offered


def save_download(driver, downloads, expected_name):
    """Clicks the page's download link and gives the saved file's bytes."""
    link = driver.find_element(By.ID, "download")
    expect(link.get_attribute("download") == expected_name,
           f"the download is named {link.get_attribute('download')!r}, expected {expected_name!r}")
    for saved in downloads.iterdir():
        saved.unlink()
    link.click()
    target = downloads / expected_name
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if target.exists() and not any(p.suffix == ".crdownload" for p in downloads.iterdir()):
            return target.read_bytes()
        time.sleep(0.05)
    raise AssertionError(f"no {expected_name} was saved; the folder holds "
                         f"{sorted(p.name for p in downloads.iterdir())}")


def run_native(native, library_bytes, name, work):
    """What the native tool prints and writes for the same library: its console lines without
    the prompt, its exit status and the symbol file's bytes (None when it leaves none)."""
    folder = Path(tempfile.mkdtemp(dir=work))
    (folder / name).write_bytes(library_bytes)
    before = set(os.listdir(folder))
    result = subprocess.run([str(native), name], cwd=folder, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=120, check=False)
    lines = result.stdout.decode("utf-8", "replace").splitlines()
    lines = [line for line in lines if not line.startswith("Press any key")]
    # The page's report shows both streams as they were printed: what standard error says
    # (the warnings, a reason) comes before the time line, and after any other last line.
    errors = result.stderr.decode("utf-8", "replace").splitlines()
    if lines and lines[-1].startswith("Done! Time: "):
        lines = lines[:-1] + errors + lines[-1:]
    else:
        lines += errors
    made = sorted(set(os.listdir(folder)) - before)
    symbols = (folder / made[0]).read_bytes() if made else None
    return lines, result.returncode, symbols


def same_report(page_lines, native_lines):
    """True when the page shows the console's lines; only the milliseconds may differ."""
    def without_time(lines):
        return ["Done! Time: …ms" if line.startswith("Done! Time: ") else line for line in lines]
    return without_time(page_lines) == without_time(native_lines)


def page_and_native(session, library_bytes, name, deliver):
    """Hands the library to the page and to the native tool: the page's report lines and
    whether it offers a symbol file, then the native run's lines, status and symbol file."""
    driver, _, work, native = session
    path = Path(tempfile.mkdtemp(dir=work)) / name
    path.write_bytes(library_bytes)
    deliver(driver, path)
    lines, offered = wait_for_outcome(driver, name)
    return (lines, offered) + run_native(native, library_bytes, name, work)


def converts_like_native(session, library_bytes, name, deliver, symbol_name):
    driver, downloads = session[:2]
    lines, offered, native_lines, native_status, native_symbols = page_and_native(
        session, library_bytes, name, deliver)
    expect(native_status == 0, f"the native tool failed on {name}: {native_lines}")
    expect(same_report(lines, native_lines),
           f"the page shows {lines}, the console {native_lines}")
    expect(offered, f"no symbol file is offered for {name}")
    saved = save_download(driver, downloads, symbol_name)
    expect(saved == native_symbols,
           f"{symbol_name} from the page differs from the native one: {len(saved)} bytes "
           f"against {len(native_symbols)}, first difference at byte "
           f"{next((i for i, (a, b) in enumerate(zip(saved, native_symbols)) if a != b), None)}")


def refused_like_native(session, library_bytes, name, message):
    lines, offered, native_lines, native_status, _ = page_and_native(
        session, library_bytes, name, choose)
    expect(native_status == 1, f"the native tool did not refuse {name}: {native_lines}")
    expect(lines == native_lines, f"the page shows {lines}, the console {native_lines}")
    expect(message in lines, f"the page does not show {message!r}: {lines}")
    expect(not offered, f"a symbol file is offered for the refused {name}")


@case
def example_through_the_chooser_equals_native(session, screenshots):
    converts_like_native(session, EXAMPLE.read_bytes(), "lib01.vkp", choose, "lib01.asm")
    screenshots.mkdir(parents=True, exist_ok=True)
    session[0].save_screenshot(str(screenshots / "page-after-conversion.png"))


@case
def mixed_library_chosen_and_dropped_equals_native(session, _):
    # Mixed line ends, a lone CR, skip markers in both cases, pointer entries, NUL and high
    # bytes and 0x1A; as it is and after a UTF-8 byte-order mark.
    for deliver in (choose, drop):
        converts_like_native(session, LIBRARY, "fw.v2.vkp", deliver, "fw.v2.asm")
        converts_like_native(session, BOM + LIBRARY, "bom.vkp", deliver, "bom.asm")


@case
def libraries_one_after_another_without_a_reload(session, _):
    converts_like_native(session, EXAMPLE.read_bytes(), "first.vkp", choose, "first.asm")
    converts_like_native(session, LIBRARY, "second", drop, "second.asm")
    converts_like_native(session, b"0000: FFFFFFFF 78563412 ;000: int Third(void)\n",
                         "third.lib.txt", choose, "third.lib.asm")


@case
def warnings_show_in_the_report_as_the_console_gives_them(session, _):
    library = (b"0000: FFFFFFFF 78563412 ;000: int 2fast(void)\r\n"
               b"0004: FFFFFFFF 78563412 ;001: int Fine(void)\r\n")
    converts_like_native(session, library, "warn.vkp", choose, "warn.asm")
    lines = wait_for_outcome(session[0], "warn.vkp")[0]
    warning = "tervox: warn.vkp:1: warning: '2fast' is not a symbol name an assembler takes"
    expect(warning in lines, f"the page does not show {warning!r}: {lines}")


@case
def refusals_show_the_console_messages(session, _):
    refused_like_native(session, LIBRARY, "lib.asm",
                        "Error: symbol file would overwrite library file lib.asm")
    status = status_text(session[0])
    expect("rename the library" in status, f"the page does not say what to do: {status!r}")
    utf16 = "\ufeff0000: FFFFFFFF 78563412 ;000: int Sample(void)\r\n".encode("utf-16-le")
    refused_like_native(session, utf16, "unicode.vkp",
                        "Error: file is UTF-16, save it as UTF-8 or ANSI: unicode.vkp")
    # The page goes on after a refusal.
    converts_like_native(session, EXAMPLE.read_bytes(), "lib01.vkp", choose, "lib01.asm")


@case
def library_of_2_gib_is_refused_before_it_is_read(session, _):
    driver, _, work, _ = session
    path = Path(work) / "huge.vkp"
    with open(path, "wb") as huge:
        huge.truncate(2**31)  # sparse: it takes no disk space
    choose(driver, path)
    wait_for(driver, lambda: "cannot read a file of 2 GiB" in status_text(driver),
             "a library of 2 GiB was not refused")
    expect(not driver.find_element(By.ID, "download").is_displayed(),
           "a symbol file is offered for a library that was never read")
    converts_like_native(session, EXAMPLE.read_bytes(), "lib01.vkp", choose, "lib01.asm")


@case
def chooser_is_reached_by_the_keyboard_with_a_visible_focus(session, _):
    driver = session[0]
    driver.find_element(By.TAG_NAME, "body").send_keys(Keys.TAB)
    focused = driver.execute_script("return document.activeElement.id;")
    expect(focused == "library", f"the first Tab goes to {focused!r}, not to the file chooser")
    outline = driver.execute_script(
        "const style = getComputedStyle(document.getElementById('drop-zone'));"
        "return [style.outlineStyle, style.outlineWidth];")
    expect(outline[0] != "none" and outline[1] != "0px",
           f"the focused drop zone shows no outline: {outline}")


@case
def page_opened_from_its_folder_converts(session, _):
    converts_like_native(session, EXAMPLE.read_bytes(), "lib01.vkp", choose, "lib01.asm")


def open_page(driver, url):
    driver.get(url)
    wait_until_ready(driver)
    console_errors = [entry["message"][:300] for entry in driver.get_log("browser")
                      if entry["level"] == "SEVERE"]
    expect(not console_errors, f"the page logged errors: {console_errors}")


def main():
    if sys.argv[1:] == ["--list"]:
        print(";".join(CASES))
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=CASES)
    parser.add_argument("--page", type=Path, required=True)
    parser.add_argument("--native", type=Path, required=True)
    parser.add_argument("--screenshots", type=Path, required=True)
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix=f"tervox-web-{arguments.case}-") as work:
        work = Path(work)
        downloads = work / "downloads"
        downloads.mkdir()
        from_folder = arguments.case == "page_opened_from_its_folder_converts"
        server = None if from_folder else serve(arguments.page)
        driver = start_browser(work / "profile", downloads)
        try:
            if from_folder:
                open_page(driver, (arguments.page / "index.html").resolve().as_uri())
            else:
                open_page(driver, f"http://127.0.0.1:{server.server_port}/index.html")
                requests_at_load = list(server.requests)
            CASES[arguments.case]((driver, downloads, work, arguments.native.resolve()),
                                  arguments.screenshots)
            if server is not None:
                later = server.requests[len(requests_at_load):]
                expect(not later, f"the page made requests after it had loaded: {later}")
        except AssertionError as failure:
            print(f"FAILED: {failure}")
            return 1
        finally:
            driver.quit()
            if server is not None:
                server.shutdown()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
