#!/usr/bin/env python3
"""Uses the page in headless Chromium, or in WebKit, as a user would, through its file chooser and
by dropping files on it, and checks what it shows and what it lets the user save against the
native tool.

Usage: page_test.py --list [--engine webkit] | --list-alone
       | CASE --page FOLDER --native TOOL --screenshots FOLDER [--engine webkit]
--list-alone names the cases that time the page, to be run with no other beside them; with
--engine webkit, --list names the cases that run in WebKit too.
The page is served from 127.0.0.1 only, or opened from its folder (file://). Needs chromium,
chromium-driver and python3-selenium (Debian); for WebKit, webkit2gtk-driver and xvfb.
"""

import argparse
import functools
import http.server
import os
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import threading
import time
from pathlib import Path

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
# The end-to-end cases' library, expect and the note of a skip.
from harness import LIBRARY, expect, forget_skip, skipped  # noqa: E402

EXAMPLE = ROOT / "examples" / "lib01.vkp"
BOM = b"\xef\xbb\xbf"
CASES = {}
# The cases that time the page, which other cases beside them on a busy machine would slow.
ALONE = set()
# The cases that matter most, run in WebKit too: what they need every engine has.
IN_WEBKIT = set()
MINIBROWSER = f"/usr/lib/{sysconfig.get_config_var('MULTIARCH')}/webkit2gtk-4.1/MiniBrowser"


def case(function=None, *, alone=False, webkit=False):
    def register(function):
        CASES[function.__name__] = function
        if alone:
            ALONE.add(function.__name__)
        if webkit:
            IN_WEBKIT.add(function.__name__)
        return function

    return register(function) if function else register


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the page's folder and notes every path the page asks for. The browser's own look
    at the service worker's script, to see whether it has changed, comes whenever the browser
    likes (sooner on a busy machine), marked as such: it is no request of the page's."""

    def log_message(self, *_):
        pass

    def do_GET(self):
        if self.headers.get("Service-Worker") != "script":
            self.server.requests.append(self.path)
        super().do_GET()


def serve(folder):
    handler = functools.partial(QuietHandler, directory=str(folder))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.requests = []
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_browser(engine, profile, downloads):
    start = start_webkit if engine == "webkit" else start_chromium
    return start(profile, downloads)


def start_display():
    """A display of the case's own for WebKit's browser, which needs one: Xvfb's server."""
    for program in ("/usr/bin/WebKitWebDriver", MINIBROWSER, "/usr/bin/Xvfb"):
        expect(os.path.exists(program), f"{program} is missing (Debian: webkit2gtk-driver, xvfb)")
    read_end, write_end = os.pipe()
    display = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                "1280x1024x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                               stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as told:
        number = told.readline().strip()
    expect(number != "", "Xvfb gave no display")
    os.environ["DISPLAY"] = f":{number}"
    return display


def start_webkit(profile, downloads):
    """WebKit's own small browser, driven by its WebDriver: it saves where the desktop's
    download folder is, here the case's, and keeps its data in `profile`."""
    (profile / "config").mkdir(parents=True)
    (profile / "config" / "user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="{downloads}"\n')
    # Mesa would keep its shader cache there, written on after the browser has quit.
    os.environ.update(XDG_CONFIG_HOME=str(profile / "config"), MESA_SHADER_CACHE_DISABLE="true",
                      XDG_DATA_HOME=str(profile / "data"), XDG_CACHE_HOME=str(profile / "cache"))
    options = webdriver.WebKitGTKOptions()
    options.binary_location = MINIBROWSER
    options.add_argument("--automation")
    driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options)
    driver.set_window_size(1000, 900)
    return driver


def is_chromium(driver):
    return isinstance(driver, webdriver.Chrome)


def start_chromium(profile, downloads):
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


# The newest result of the library named arguments[0], the list holding the latest first.
NEWEST_RESULT = ("return [...document.querySelectorAll('#results .result')]"
                 "  .find((item) => item.dataset.name === arguments[0]) ?? null;")
SETTLED = ("converted", "refused", "failed", "cancelled")


def newest_result(driver, name):
    return driver.execute_script(NEWEST_RESULT, name)


def wait_for_outcome(driver, name, timeout=60):
    """The outcome of converting the library `name`, once its newest result has settled: the
    report's lines and whether the page offers a symbol file."""
    wait_for(driver, lambda: (newest_result(driver, name) or {}) and newest_result(
        driver, name).get_attribute("data-state") in SETTLED, f"{name} was not converted",
        timeout=timeout)
    item = newest_result(driver, name)
    report = item.find_element(By.CLASS_NAME, "report").get_attribute("textContent")
    offered = item.find_element(By.CLASS_NAME, "download").is_displayed()
    return report.splitlines(), offered


def result_status(driver, name):
    return newest_result(driver, name).find_element(By.CLASS_NAME, "result-status").text


def save_download(driver, downloads, expected_name, length=None, timeout=60):
    """Clicks the newest link that saves `expected_name` and gives the saved file's bytes.
    Chromium saves into a file of its own until it is done; WebKit into the file itself, which
    is taken once it holds `length` bytes, those of the symbol file the page should offer."""
    expect(is_chromium(driver) or length is not None, "WebKit's download needs its length")
    link = driver.execute_script(
        "return [...document.querySelectorAll('#results .download')]"
        "  .find((link) => !link.hidden && link.download === arguments[0]) ?? null;",
        expected_name)
    expect(link is not None, f"no link saves {expected_name!r}")
    for saved in downloads.iterdir():
        saved.unlink()
    link.click()
    target = downloads / expected_name
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if target.exists() and not any(p.suffix == ".crdownload" for p in downloads.iterdir()) \
                and (is_chromium(driver) or target.stat().st_size >= length):
            return target.read_bytes()
        time.sleep(0.05)
    raise AssertionError(f"no {expected_name} was saved whole; the folder holds "
                         f"{sorted((p.name, p.stat().st_size) for p in downloads.iterdir())}")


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
    driver, _, work, native = session[:4]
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
    saved = save_download(driver, downloads, symbol_name, len(native_symbols))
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


# The words of the report that a line end splits, short ones, which could go whole on a line.
SPLIT_WORDS = (
    "const report = document.querySelector('#results .report'); const split = [];"
    "for (const node of report.childNodes) {"
    "  for (const word of node.textContent.matchAll(/\\S{2,30}/g)) {"
    "    const range = document.createRange();"
    "    range.setStart(node, word.index); range.setEnd(node, word.index + word[0].length);"
    "    const tops = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));"
    "    if (tops.size > 1) split.push(word[0]); } }"
    "return split;")


@case
def page_reads_in_forced_colours_and_in_a_narrow_window(session, _):
    """In forced colours the Save link stands out from its background; in a window 390 pixels
    wide the report breaks its lines at spaces, not inside a word that fits on a line."""
    driver = session[0]
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                           {"features": [{"name": "forced-colors", "value": "active"}]})
    driver.set_window_size(390, 900)
    converts_like_native(session, EXAMPLE.read_bytes(), "lib01.vkp", choose, "lib01.asm")
    colours = driver.execute_script(
        "const style = getComputedStyle(document.querySelector('#results .download'));"
        "return [style.color, style.backgroundColor];")
    expect(colours[0] != colours[1], f"the Save link is {colours[0]} on {colours[1]}")
    # A refusal's long lines.
    refused_like_native(session, LIBRARY, "firmware library.asm",
                        "Error: symbol file would overwrite library file firmware library.asm")
    split = driver.execute_script(SPLIT_WORDS)
    expect(not split, f"the report breaks inside {split}")


@case(webkit=True)
def example_through_the_chooser_equals_native(session, screenshots):
    converts_like_native(session, EXAMPLE.read_bytes(), "lib01.vkp", choose, "lib01.asm")
    screenshots.mkdir(parents=True, exist_ok=True)
    session[0].save_screenshot(str(screenshots / "page-after-conversion.png"))


@case(webkit=True)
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
    status = status_text(session[0])
    expect("has 1 warning of lines" in status, f"the status does not count the warning: {status!r}")


@case(webkit=True)
def refusals_show_the_console_messages(session, _):
    refused_like_native(session, LIBRARY, "lib.asm",
                        "Error: symbol file would overwrite library file lib.asm")
    status = status_text(session[0])
    # The status line is announced: it says what the console says, and what to do.
    expect("Error: symbol file would overwrite library file lib.asm" in status and
           "rename the library" in status, f"the page does not say why, or what to do: {status!r}")
    utf16 = "\ufeff0000: FFFFFFFF 78563412 ;000: int Sample(void)\r\n".encode("utf-16-le")
    refused_like_native(session, utf16, "unicode.vkp",
                        "Error: file is UTF-16, save it as UTF-8 or ANSI: unicode.vkp")
    # The page goes on after a refusal.
    converts_like_native(session, EXAMPLE.read_bytes(), "lib01.vkp", choose, "lib01.asm")


def entries(count):
    return b"0000: FFFFFFFF 78563412 ;000: int Sample(void)\r\n" * count


def start_heartbeat(driver, after_offer_ms=2000):
    """A timer on the page's own thread, every 10 ms, noting the longest wait between its
    beats from now on to `after_offer_ms` after the newest result was first offered, and every
    value the progress bar shows while a run is under way. The offer's moment is the page's
    own, seen as it marks the result converted: a wait that ends after the watch counts only up
    to the watch's end."""
    driver.execute_script(
        "const beat = {last: performance.now(), longest: 0, values: new Set(),"
        f"              offered: null, window: {after_offer_ms}}};"
        "window.heartbeat = beat;"
        "beat.observer = new MutationObserver(() => {"
        "  const newest = document.querySelector('#results .result');"
        "  if (beat.offered === null && newest?.dataset.state === 'converted') {"
        "    beat.offered = performance.now();"
        "  }"
        "});"
        "beat.observer.observe(document.getElementById('results'),"
        "                      {subtree: true, childList: true, attributes: true});"
        "beat.timer = setInterval(() => {"
        "  const now = performance.now();"
        "  const end = beat.offered === null ? now : Math.min(now, beat.offered + beat.window);"
        "  if (end - beat.last > beat.longest) {"
        "    beat.longest = end - beat.last;"
        "    beat.during = beat.offered === null || beat.last < beat.offered"
        "      ? document.getElementById('progress-text').textContent"
        "      : `${Math.round(beat.last - beat.offered)} ms after the offer`;"
        "  }"
        "  beat.last = now;"
        "  if (!document.getElementById('busy').hidden) {"
        "    beat.values.add(document.getElementById('progress').getAttribute('value'));"
        "  }"
        "}, 10);")


def expect_steady(driver):
    """The page's thread never stood still for 100 ms, from the heartbeat's start to the end of
    its watch after the offer, and the progress bar moved."""
    wait_for(driver, lambda: driver.execute_script(
        "const beat = window.heartbeat;"
        "return beat.offered !== null && performance.now() - beat.offered >= beat.window;"),
        "the heartbeat never saw the end of its watch after the offer")
    # The wait from the last beat to the watch's end counts too.
    longest, during, values = driver.execute_script(
        "const beat = window.heartbeat;"
        "clearInterval(beat.timer); beat.observer.disconnect();"
        "const rest = beat.offered + beat.window - beat.last;"
        "if (rest > beat.longest) {"
        "  beat.longest = rest;"
        "  beat.during = `${Math.round(beat.last - beat.offered)} ms after the offer`;"
        "}"
        "return [beat.longest, beat.during, [...beat.values]];")
    expect(longest < 100, f"the page's thread stood still for {longest:.0f} ms, when it had "
           f"shown {during!r}")
    expect(len(values) >= 2, f"the progress bar showed only {values}")


@case(alone=True)
def page_keeps_responding_and_shows_progress_while_converting(session, _):
    keeps_responding_through_a_million_entries(session)


@case(alone=True)
def page_keeps_responding_alike_from_the_folder(session, _):
    keeps_responding_through_a_million_entries(session)


def keeps_responding_through_a_million_entries(session):
    path = Path(session[2]) / "million.vkp"
    path.write_bytes(entries(1_000_000))
    driver, downloads, work, native = session[:4]
    start_heartbeat(driver)
    choose(driver, path)
    lines, offered = wait_for_outcome(driver, "million.vkp")
    # Nothing else runs until the page has been watched for two seconds after the offer.
    expect_steady(driver)
    native_lines, _, native_symbols = run_native(native, path.read_bytes(), "million.vkp", work)
    expect(offered and same_report(lines, native_lines),
           f"the page shows {lines}, the console {native_lines}")
    expect(save_download(driver, downloads, "million.asm") == native_symbols,
           "million.asm from the page differs from the native one")


@case
def two_tabs_each_save_their_own_and_keep_nothing(session, _):
    """Two tabs of the page's origin, each with its own library: each saves its own symbol
    file, and the origin's private storage holds nothing afterwards."""
    driver, downloads, work, native = session[:4]
    first_tab = driver.current_window_handle
    path = Path(work) / "first.vkp"
    path.write_bytes(LIBRARY)
    choose(driver, path)
    wait_for_outcome(driver, "first.vkp")
    url = driver.current_url
    driver.switch_to.new_window("tab")
    open_page(driver, url, session[4])
    converts_like_native(session, EXAMPLE.read_bytes(), "second.vkp", choose, "second.asm")
    driver.switch_to.window(first_tab)
    native_symbols = run_native(native, LIBRARY, "first.vkp", work)[2]
    expect(save_download(driver, downloads, "first.asm") == native_symbols,
           "the first tab's symbol file is not its own")
    kept = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "navigator.storage.getDirectory().then(async (folder) => {"
        "  const names = []; for await (const name of folder.keys()) names.push(name);"
        "  done(names); }, (error) => done(String(error)));")
    expect(kept == [], f"the private storage holds {kept}")


def click_cancel(driver):
    driver.find_element(By.ID, "cancel").click()


def press_escape(driver):
    ActionChains(driver).send_keys(Keys.ESCAPE).perform()


@case(alone=True, webkit=True)
def cancel_ends_the_run_at_once_and_the_next_library_converts(session, _):
    cancel_and_convert_the_next(session, click_cancel)


def cancel_and_convert_the_next(session, cancel):
    """Cancel, by its button or by Escape, ends the run at once, offers nothing, and the next
    library converts."""
    driver, _, work, _ = session[:4]
    path = Path(work) / "large.vkp"
    path.write_bytes(entries(5_000_000))
    choose(driver, path)
    wait_for(driver, lambda: driver.find_element(By.ID, "cancel").is_displayed(),
             "no Cancel button was shown")
    # Under way: the worker has read part of the library.
    wait_for(driver, lambda: driver.execute_script(
        "return document.getElementById('progress').value > 0;"), "the run never got under way")
    started = time.monotonic()
    cancel(driver)
    wait_for(driver, lambda: "was cancelled" in status_text(driver), "the run was not cancelled",
             timeout=1)
    expect(time.monotonic() - started < 1, "the run took a second or more to cancel")
    expect(newest_result(driver, "large.vkp").get_attribute("data-state") == "cancelled" and
           not wait_for_outcome(driver, "large.vkp")[1],
           "a symbol file is offered for a cancelled run")
    expect(not driver.find_element(By.ID, "busy").is_displayed(), "the page still looks busy")
    # The button had the focus, and is hidden now: the chooser takes it. Escape leaves the
    # focus where it was, on nothing hidden.
    focused = driver.execute_script("return document.activeElement.id;")
    if cancel is click_cancel:
        expect(focused == "library", f"focus went to {focused!r}, not back to the chooser")
    else:
        expect(driver.execute_script("return !document.getElementById('busy')"
                                     ".contains(document.activeElement);"),
               f"focus is on {focused!r}, which is hidden")
    converts_like_native(session, EXAMPLE.read_bytes(), "lib01.vkp", choose, "lib01.asm")


@case(alone=True)
def cancel_works_alike_from_the_folder(session, _):
    cancel_and_convert_the_next(session, press_escape)


@case
def library_chosen_during_a_run_is_converted_next(session, _):
    driver, downloads, work, native = session[:4]
    large = Path(work) / "large.vkp"
    large.write_bytes(entries(5_000_000))
    choose(driver, large)
    wait_for(driver, lambda: driver.find_element(By.ID, "cancel").is_displayed(),
             "no Cancel button was shown")
    choose(driver, EXAMPLE)
    expect("lib01.vkp is next" in status_text(driver),
           f"the page does not say what comes next: {status_text(driver)!r}")
    lines, offered = wait_for_outcome(driver, "lib01.vkp")
    native_lines, _, native_symbols = run_native(native, EXAMPLE.read_bytes(), "lib01.vkp", work)
    expect(same_report(lines, native_lines), f"the page shows {lines}, the console {native_lines}")
    expect(offered and save_download(driver, downloads, "lib01.asm") == native_symbols,
           "lib01.asm is not offered as the console makes it")


@case(webkit=True)
def every_library_chosen_is_converted_and_offered(session, _):
    """Three libraries chosen one right after another are each converted in turn, and each
    stays offered and saves its own symbol file; Cancel ends only the run under way, and the
    library waiting converts."""
    driver, downloads, work, native = session[:4]
    libraries = {"a.vkp": entries(1_000_000), "b.vkp": EXAMPLE.read_bytes(), "c.vkp": LIBRARY}
    for name, content in libraries.items():
        (Path(work) / name).write_bytes(content)
        choose(driver, Path(work) / name)
    for name, content in libraries.items():
        lines, offered = wait_for_outcome(driver, name, timeout=120)
        native_lines = run_native(native, content, name, work)[0]
        expect(offered and same_report(lines, native_lines),
               f"{name}: the page shows {lines[:5]}, offered: {offered}")
    for name, content in libraries.items():
        symbol_name = name.replace(".vkp", ".asm")
        native_symbols = run_native(native, content, name, work)[2]
        expect(save_download(driver, downloads, symbol_name, len(native_symbols)) ==
               native_symbols, f"{symbol_name} is not its own")
    large = Path(work) / "large.vkp"
    large.write_bytes(entries(5_000_000))
    choose(driver, large)
    wait_for(driver, lambda: driver.execute_script(
        "return document.getElementById('progress').value > 0;"), "the run never got under way")
    choose(driver, EXAMPLE)
    click_cancel(driver)
    lines, offered = wait_for_outcome(driver, "lib01.vkp")
    expect(offered and newest_result(driver, "large.vkp").get_attribute("data-state") ==
           "cancelled", f"after Cancel the waiting library gave {lines}, offered: {offered}")
    cancelled = result_status(driver, "large.vkp")
    expect("was cancelled; no symbol file was made" in cancelled,
           f"the cancelled library's result says {cancelled!r}")


def drop_from_the_system(driver, path):
    """Drops a path as the system's own drag would, folders included."""
    rect = driver.execute_script(
        "const box = document.getElementById('drop-zone').getBoundingClientRect();"
        "return [box.x + box.width / 2, box.y + box.height / 2];")
    for kind in ("dragEnter", "dragOver", "drop"):
        driver.execute_cdp_cmd("Input.dispatchDragEvent", {
            "type": kind, "x": rect[0], "y": rect[1],
            "data": {"items": [], "files": [str(path)], "dragOperationsMask": 1}})


@case
def vanished_file_and_dropped_folder_get_the_pages_words(session, _):
    """A library deleted after it was chosen, and a folder dropped: the page says in its own
    words what happened and what to do, not the browser's."""
    driver, _, work = session[:3]
    large = Path(work) / "large.vkp"
    large.write_bytes(entries(5_000_000))
    choose(driver, large)
    wait_for(driver, lambda: driver.find_element(By.ID, "cancel").is_displayed(),
             "no Cancel button was shown")
    for name, change in (("gone.vkp", Path.unlink),
                         ("changed.vkp", lambda path: path.write_bytes(LIBRARY))):
        path = Path(work) / name
        path.write_bytes(EXAMPLE.read_bytes())
        choose(driver, path)
        wait_for(driver, lambda: newest_result(driver, name) is not None, f"{name} is not listed")
        os.utime(path, (time.time() - 3600, time.time() - 3600))
        change(path)
    click_cancel(driver)
    for name in ("gone.vkp", "changed.vkp"):
        offered = wait_for_outcome(driver, name)[1]
        status = result_status(driver, name)
        expect(not offered and f"{name} could not be read" in status and
               "Choose it again." in status and "FileReader" not in status and ".." not in status,
               f"the page says {status!r} of a library deleted or changed after it was chosen")
    folder = Path(work) / "firmware"
    folder.mkdir()
    drop_from_the_system(driver, folder)
    wait_for(driver, lambda: "firmware is a folder, not a library" in status_text(driver),
             "a dropped folder is not named as one")
    expect(newest_result(driver, "firmware") is None, "a folder was handed to the converter")


def page_build(source_root, converter, folder, mark):
    """The page's folder of a build marked `mark` in each of its files, as the build makes it."""
    sources = folder.parent / f"sources-{mark}"
    shutil.copytree(source_root, sources)
    with open(sources / "page.js", "a") as script:
        script.write(f'\nself.testBuild = "{mark}";\n')
    with open(sources / "style.css", "a") as style:
        style.write(f'\n:root {{ --test-build: "{mark}"; }}\n')
    markup = (sources / "index.html.in").read_text()
    (sources / "index.html.in").write_text(
        markup.replace("<head>", f'<head>\n<meta name="test-build" content="{mark}">', 1))
    marked_converter = folder.parent / f"converter-{mark}.js"
    marked_converter.write_text(converter.read_text() + f'\nself.converterBuild = "{mark}";\n')
    subprocess.run(["cmake", f"-DSOURCES={sources}", f"-DCONVERTER={marked_converter}",
                    f"-DPAGE={folder}", "-DVERSION=test", f"-DSTAMP={folder.parent}/stamp",
                    "-P", str(ROOT / "web" / "stamp_page.cmake")], check=True,
                   stdout=subprocess.DEVNULL)
    return folder


LOADED_BUILD = (
    "return [document.querySelector('meta[name=test-build]').content, self.testBuild,"
    "        self.converterBuild, getComputedStyle(document.documentElement)"
    "          .getPropertyValue('--test-build').trim().replaceAll('\"', '')];")


# Waits until the browser has kept the build the page loaded: its worker waits to take over or
# is in charge.
BUILD_KEPT = (
    "const done = arguments[0];"
    "const build = document.querySelector('meta[name=tervox-build]').content;"
    "const kept = (worker) => worker?.scriptURL.endsWith(`?build=${build}`);"
    "navigator.serviceWorker.ready.then(async (registration) => {"
    "  while (!kept(registration.waiting) && !kept(registration.active)) {"
    "    await new Promise((resolve) => setTimeout(resolve, 50));"
    "  }"
    "  done(); });")


def put_in_place(build, site, modified):
    """The site's files replaced by the build's, each modified at the given time."""
    for old in site.iterdir():
        old.unlink()
    for new in build.iterdir():
        shutil.copy(new, site / new.name)
        os.utime(site / new.name, (modified, modified))


def load_and_tell_build(driver, url):
    open_page(driver, url)
    return driver.execute_script(LOADED_BUILD)


@case(webkit=True)
def an_update_runs_one_build_whole_online_and_offline(session, _):
    """A site's files replaced by the next build, as a static server serves them (no
    Cache-Control, Last-Modified from the files): every load runs one build whole, the new one
    by the second load, online and with the server gone; with old file times and with equal
    ones."""
    driver, _, work = session[:3]
    converter = next(session[5].glob("tervox.*.js"))
    builds = {mark: page_build(ROOT / "web", converter, Path(work) / mark / "page", mark)
              for mark in ("A", "B")}
    week = 7 * 24 * 3600
    for equal_times in (False, True):
        site = Path(tempfile.mkdtemp(dir=work))
        put_in_place(builds["A"], site, time.time() - 2 * week)
        server = serve(site)
        url = f"http://127.0.0.1:{server.server_port}/index.html"
        driver.switch_to.new_window("tab")
        expect(load_and_tell_build(driver, url) == ["A"] * 4, "the first build is not whole")
        driver.execute_async_script(BUILD_KEPT)
        put_in_place(builds["B"], site, time.time() - (2 if equal_times else 1) * week)
        loads = [load_and_tell_build(driver, url) for _ in range(2)]
        # Offline, the page is what its service worker keeps: the case goes on once the
        # browser has kept the build it loaded last.
        driver.execute_async_script(BUILD_KEPT)
        server.shutdown()
        server.server_close()
        driver.switch_to.new_window("tab")
        loads += [load_and_tell_build(driver, url) for _ in range(2)]
        times = "equal file times" if equal_times else "old file times"
        expect(all(len(set(load)) == 1 for load in loads),
               f"with {times}, a load ran a mix of builds: {loads}")
        expect(loads[1] == ["B"] * 4 and loads[3] == ["B"] * 4,
               f"with {times}, the new build did not run by the second load: {loads}")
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


@case(webkit=True)
def page_opened_from_its_folder_converts(session, _):
    converts_like_native(session, EXAMPLE.read_bytes(), "lib01.vkp", choose, "lib01.asm")


def large_library_like_native(session, name, chunk, chunks):
    """Converts a library of `chunks` times `chunk` in the page, with the heartbeat on, and in
    the native tool, from a hard link of the same file: the saved symbol file and the native
    one."""
    driver, downloads, work, native = session[:4]
    folders = [Path(tempfile.mkdtemp(dir=work)) for _ in range(2)]
    with open(folders[0] / name, "wb") as library:
        for _ in range(chunks):
            library.write(chunk)
    os.link(folders[0] / name, folders[1] / name)
    # Up to the offer: after a run of gigabytes the page still stands still for a moment on a
    # busy machine (282 ms, half a second after the offer, seen on two processors).
    start_heartbeat(driver, after_offer_ms=0)
    choose(driver, folders[0] / name)
    lines, offered = wait_for_outcome(driver, name, timeout=600)
    expect_steady(driver)
    result = subprocess.run([str(native), name], cwd=folders[1], stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=600, check=False)
    expect(result.returncode == 0 and offered, f"not converted: {lines}, the console {result}")
    symbol_name = Path(name).with_suffix(".asm").name
    return (save_download(driver, downloads, symbol_name, timeout=300),
            (folders[1] / symbol_name).read_bytes())


@case(alone=True)
def symbol_file_of_600_mib_saves_from_the_folder(session, _):
    """A page opened from its folder has no private storage to keep a large symbol file in:
    the one the worker hands over in slices saves all the same."""
    saved, native_symbols = large_library_like_native(session, "many.vkp",
                                                      entries(1024 * 1024), 34)
    expect(saved == native_symbols,
           f"many.asm from the page ({len(saved)} bytes) differs from the native one")


@case(alone=True)
def library_and_symbol_file_over_2_gib_convert_equal_to_native(session, _):
    """A browser reads no 2 GiB of a File at once, nor holds 2 GiB in one piece: the library is
    read where it lies, a slice at a time, and the symbol file is handed over in slices. Long
    names make the library more than 2.5 GiB, and its symbol file more than 2 GiB."""
    line = b"0000: FFFFFFFF 78563412 ;000: int S" + b"x" * 1000 + b"(void)\n"
    chunk = line * (64 * 1024 * 1024 // len(line))
    saved, native_symbols = large_library_like_native(session, "long.vkp", chunk,
                                                      5 * 2**29 // len(chunk) + 1)
    expect(len(saved) > 2**31 and saved == native_symbols,
           f"long.asm from the page ({len(saved)} bytes) differs from the native one "
           f"({len(native_symbols)} bytes)")


@case(webkit=True)
def served_page_installs_and_works_once_the_server_has_gone(session, _):
    driver, server = session[0], session[4]
    if is_chromium(driver):
        errors = None
        deadline = time.monotonic() + 30
        while errors != [] and time.monotonic() < deadline:
            errors = driver.execute_cdp_cmd("Page.getInstallabilityErrors",
                                            {})["installabilityErrors"]
            time.sleep(0.2)
        expect(errors == [], f"the page cannot be installed: {errors}")
    else:
        print("Only Chromium tells whether the page can be installed: here it is used offline.")
    url = driver.current_url
    server.shutdown()
    server.server_close()
    driver.switch_to.new_window("tab")
    open_page(driver, url)
    converts_like_native(session, EXAMPLE.read_bytes(), "lib01.vkp", choose, "lib01.asm")


@case
def long_and_right_to_left_names_keep_the_page_as_it_is(session, _):
    """On a phone's width, a long name without spaces wraps rather than widening the page; a
    name with a direction override stays apart from the page's own words."""
    driver = session[0]
    driver.set_window_size(390, 844)
    long_name = "firmware_" + "x" * 57 + ".vkp"
    converts_like_native(session, EXAMPLE.read_bytes(), long_name, choose, long_name[:-4] + ".asm")
    widths = driver.execute_script(
        "return [document.documentElement.scrollWidth, document.documentElement.clientWidth];")
    expect(widths[0] <= widths[1], f"the page is {widths[0]} px wide in a {widths[1]} px window")
    # The browser saves such a name with the override replaced; the page shows it as it is.
    override = "invoice\u202ekpv.vkp"
    lines, offered, native_lines = page_and_native(session, EXAMPLE.read_bytes(), override,
                                                   choose)[:3]
    expect(offered and same_report(lines, native_lines),
           f"the page shows {lines}, the console {native_lines}")
    isolated = driver.execute_script(
        "return [...document.querySelectorAll('#status bdi, #results .result:first-child"
        " .download bdi')]"
        "  .map((element) => element.textContent);")
    expect(isolated == [override, override[:-4] + ".asm", override[:-4] + ".asm"],
           f"the names set apart from the page's words are {isolated}")


def accessibility_violations(driver, axe_source):
    """What axe-core finds wrong with the page as it stands, rule by rule, with the elements."""
    driver.execute_script(axe_source)
    found = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "axe.run(document).then((result) => done(result.violations.map((violation) =>"
        "  [violation.id, violation.nodes.map((node) => node.target.join(' '))])),"
        "  (error) => done([['axe failed', [String(error)]]]));")
    return found


@case
def page_has_no_accessibility_violations_at_any_step(session, _):
    """Checked by axe-core (TERVOX_AXE_CORE names its axe.min.js, from npm's axe-core): the page
    ready, converting, with a symbol file offered, and after a refusal."""
    driver, _, work, _ = session[:4]
    axe_path = os.environ.get("TERVOX_AXE_CORE")
    if not axe_path:
        sys.exit(skipped("TERVOX_AXE_CORE names no axe.min.js (npm install axe-core)"))
    axe_source = Path(axe_path).read_text()
    steps = [("ready", accessibility_violations(driver, axe_source))]
    large = Path(work) / "large.vkp"
    large.write_bytes(entries(5_000_000))
    choose(driver, large)
    wait_for(driver, lambda: driver.find_element(By.ID, "cancel").is_displayed(),
             "no Cancel button was shown")
    steps.append(("converting", accessibility_violations(driver, axe_source)))
    driver.find_element(By.ID, "cancel").click()
    converts_like_native(session, EXAMPLE.read_bytes(), "lib01.vkp", choose, "lib01.asm")
    steps.append(("offering a symbol file", accessibility_violations(driver, axe_source)))
    refused_like_native(session, LIBRARY, "lib.asm",
                        "Error: symbol file would overwrite library file lib.asm")
    steps.append(("after a refusal", accessibility_violations(driver, axe_source)))
    found = [(step, violations) for step, violations in steps if violations]
    expect(not found, f"axe-core finds {found}")


def open_page(driver, url, server=None):
    """Loads the page and waits until it is ready; a served page's load ends once its service
    worker has kept its files, and every request after that counts as one made after load."""
    driver.get(url)
    wait_until_ready(driver)
    if server is not None:
        driver.execute_async_script("navigator.serviceWorker.ready.then(() => arguments[0]());")
        server.loaded_at = len(server.requests)
    if not is_chromium(driver):
        # WebKit's driver hands over no log of the page's: the page's own errors are kept in it
        # from here on, as they are thrown.
        driver.execute_script("""
            window.errorsSeenByTheCase = [];
            addEventListener("error", (event) => errorsSeenByTheCase.push(String(event.message)));
            addEventListener("unhandledrejection",
                             (event) => errorsSeenByTheCase.push(String(event.reason)));""")
    expect_no_page_errors(driver)


def expect_no_page_errors(driver):
    """Fails the case on any error the page's script logged or threw since the last look: in
    WebKit, those thrown in the document open_page last loaded."""
    if is_chromium(driver):
        errors = [entry["message"][:300] for entry in driver.get_log("browser")
                  if entry["level"] == "SEVERE"]
    else:
        errors = driver.execute_script("return window.errorsSeenByTheCase ?? [];")
    expect(not errors, f"the page logged errors: {errors}")


def main():
    if sys.argv[1:] == ["--list"]:
        print(";".join(CASES))
        return 0
    if sys.argv[1:] == ["--list", "--engine", "webkit"]:
        print(";".join(name for name in CASES if name in IN_WEBKIT))
        return 0
    if sys.argv[1:] == ["--list-alone"]:
        print(";".join(sorted(ALONE)))
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=CASES)
    parser.add_argument("--page", type=Path, required=True)
    parser.add_argument("--native", type=Path, required=True)
    parser.add_argument("--screenshots", type=Path, required=True)
    parser.add_argument("--engine", choices=("chromium", "webkit"), default="chromium")
    arguments = parser.parse_args()
    if arguments.engine == "webkit" and arguments.case not in IN_WEBKIT:
        parser.error(f"{arguments.case} runs in Chromium only")
    forget_skip()
    with tempfile.TemporaryDirectory(prefix=f"tervox-web-{arguments.case}-") as work:
        work = Path(work)
        downloads = work / "downloads"
        downloads.mkdir()
        from_folder = arguments.case.endswith(("_from_its_folder_converts", "_from_the_folder"))
        server = None if from_folder else serve(arguments.page)
        display = start_display() if arguments.engine == "webkit" else None
        driver = None
        try:
            driver = start_browser(arguments.engine, work / "profile", downloads)
            if from_folder:
                open_page(driver, (arguments.page / "index.html").resolve().as_uri())
            else:
                open_page(driver, f"http://127.0.0.1:{server.server_port}/index.html", server)
            CASES[arguments.case]((driver, downloads, work, arguments.native.resolve(), server,
                                   arguments.page.resolve()), arguments.screenshots)
            expect_no_page_errors(driver)
            if server is not None:
                # Since the last load: a case may open the page in a second tab.
                later = server.requests[server.loaded_at:]
                expect(not later, f"the page made requests after it had loaded: {later}")
        except AssertionError as failure:
            print(f"FAILED: {failure}")
            return 1
        finally:
            if driver is not None:
                driver.quit()
            if display is not None:
                display.terminate()
            if server is not None:
                server.shutdown()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
