#!/usr/bin/env python3
"""Runs the tervox executable as a user would and checks what it prints, returns and writes.

Usage: run_e2e.py --list | run_e2e.py CASE -- TOOL [ARGS...]
TERVOX_E2E_TARGET=windows expects the console lines of a Windows console (CR LF) and skips the
cases that need POSIX-only tricks. TERVOX_E2E_NO_ADDRESS_LIMIT skips the case that limits the
address space, which a sanitizer's shadow memory cannot live with. TERVOX_E2E_EMULATED says that
TOOL is an emulator (qemu-user) running the program for another processor.
"""

import os
import pty
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
from pathlib import Path

from wine_console import run_on_console

SKIP = 77  # the exit status CTest counts as a skipped test
ROOT = Path(__file__).resolve().parents[2]
WINDOWS = os.environ.get("TERVOX_E2E_TARGET") == "windows"
EMULATED = bool(os.environ.get("TERVOX_E2E_EMULATED"))
LINE_END = b"\r\n" if WINDOWS else b"\n"
PROMPT = re.compile(rb"Press any key to continue.*")
BANNER = b"/**/Tervox /**/"
DONE = re.compile(rb"Done! Time: \d+ms")

# A small library and its symbol file, worked out by hand: a CR LF and a bare LF both end a line,
# a lone CR stays, blank, '+' and ';' lines and marked entries are dropped, NUL and high bytes
# pass unchanged, and the input ends at 0x1A.
LIBRARY = (
    b"; made-up library\r\n"
    b"+ group\r\n"
    b"\r\n"
    b"0000: FFFFFFFF 78563412 ;000: int Sample(void)\r\n"
    b"0004: FFFFFFFF 79563412 ;001: void (*Handler)(int a)\n"
    b"0008: FFFFFFFF 7f563412 ;002: int Lower(void)\r\n"
    b"000C: FFFFFFFF D11BA5ED ;003: int Withdrawn(void)\r\n"
    b"000C: FFFFFFFF d11ba5ed ;003: int Withdrawn(void)\r\n"
    b"0010: FFFFFFFF 7B563412 ;004: int Gap (int a)\r\n"
    b"0014: FFFFFFFF 7D563412 ;005: char (*Buffer(int n))\r\n"
    b"0018: FFFFFFFF 01000000 ;006: RamValue\rX\r\n"
    b"001C: FFFFFFFF 02000000 ;007: int Na\xefve\x00(void)\r\n"
    b"0020: FFFFFFFF 04000000 ;008: int Last(void)\x1a\r\n"
    b"0024: FFFFFFFF 08000000 ;009: int After(void)\r\n"
)
SYMBOLS = (
    b"Sample=0x12345678\r\n"
    b"Handler=0x12345678\r\n"
    b"Lower=0x1234567e\r\n"
    b"Gap=0x1234567A\r\n"
    b"Buffer=0x1234567C\r\n"
    b"RamValue\rX=0x00000000\r\n"
    b"Na\xefve\x00=0x00000002\r\n"
    b"Last=0x00000004\r\n"
)

CASES = {}


def case(posix_only=False, windows_only=False):
    def register(function):
        CASES[function.__name__] = (function, posix_only, windows_only)
        return function

    return register


def tool_command():
    words = sys.argv[sys.argv.index("--") + 1:]
    # Each case runs in a directory of its own, so a relative path to the tool must not break.
    return [str(Path(word).resolve()) if Path(word).is_file() else word for word in words]


def run_tool(directory, args, stdin=subprocess.DEVNULL, preexec_fn=None):
    return subprocess.run(tool_command() + args, cwd=directory, stdin=stdin, capture_output=True,
                          preexec_fn=preexec_fn, timeout=120, check=False)


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def cut(value, limit=600):
    """Enough of what a run printed to tell what went wrong, never a flood."""
    shown = repr(value)
    return shown if len(shown) <= limit else f"{shown[:limit]}... ({len(shown)} characters in all)"


def reason(path, text=None):
    """The one line on standard error that names a path and the system's reason: `text` is the
    reason as Linux words it, or None for any; Windows words its reasons in its own way."""
    if text is None or WINDOWS:
        return re.compile(re.escape(b"tervox: " + path + b": ") + rb".+")
    return b"tervox: " + path + b": " + text


def expect_console(result, lines, status, error_line=None):
    """Checks the exit status and the console lines, each given as exact bytes or as a compiled
    pattern; the prompt comes last. Standard error holds `error_line` alone, or nothing."""
    expect(result.returncode == status, f"exit status {result.returncode}, expected {status}, "
           f"with {cut(result.stdout)} on standard output and {cut(result.stderr)} on "
           "standard error")
    if error_line is None:
        expect(not result.stderr, f"nothing belongs on standard error: {cut(result.stderr)}")
    else:
        pattern = re.compile(re.escape(error_line)) if isinstance(error_line, bytes) else error_line
        expect(result.stderr.endswith(LINE_END) and
               pattern.fullmatch(result.stderr[:-len(LINE_END)]),
               f"standard error {cut(result.stderr)} does not match {pattern.pattern!r}")
    console = result.stdout
    expect(console.endswith(LINE_END), f"console output must end a line: {cut(console)}")
    console = console[: -len(LINE_END)]
    printed = console.split(LINE_END)
    patterns = [re.compile(re.escape(line)) if isinstance(line, bytes) else line
                for line in lines] + [PROMPT]
    expect(len(printed) == len(patterns), f"console lines {cut(printed)}, expected {len(patterns)}")
    for line, pattern in zip(printed, patterns):
        expect(pattern.fullmatch(line),
               f"console line {cut(line)} does not match {pattern.pattern!r}")


def success_lines(kib):
    return [BANNER, b"->Library size: %d KBytes." % kib, DONE]


def failure_lines(kib, error):
    """A run that fails after the size line: the error takes the time line's place."""
    return [BANNER, b"->Library size: %d KBytes." % kib, error]


def expect_files(directory, files):
    """Checks that the directory holds exactly these files with these bytes."""
    found = {path.relative_to(directory).as_posix(): path for path in directory.rglob("*")
             if not path.is_dir() or path.is_symlink()}
    expect(sorted(found) == sorted(files), f"files {sorted(found)}, expected {sorted(files)}")
    for name, content in files.items():
        if content is not None:
            actual = found[name].read_bytes()
            # The difference is worked out only when there is one: on 64 MiB it takes seconds.
            if actual != content:
                raise AssertionError(f"{name}: {difference(actual, content)}")


def difference(actual, expected):
    """Where two byte strings part: their sizes, the first differing offset and a short window
    around it, never the whole of either."""
    offset = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b),
                  min(len(actual), len(expected)))
    start = max(0, offset - 32)
    return (f"{len(actual)} bytes, expected {len(expected)}; first difference at offset {offset}: "
            f"{actual[start:offset + 32]!r}, expected {expected[start:offset + 32]!r}")


@case()
def converts_library_beside_it(directory):
    (directory / "fw.d").mkdir()
    (directory / "fw.d" / "lib").write_bytes(LIBRARY)
    expect_console(run_tool(directory, ["fw.d/lib", "ignored", "arguments"]), success_lines(0), 0,
                   b"tervox: further arguments ignored: ignored arguments")
    expect_files(directory, {"fw.d/lib": LIBRARY, "fw.d/lib.asm": SYMBOLS})


@case()
def backslash_separates_directories(directory):
    # On Windows this is lib in the folder fw.d; elsewhere one file named fw.d\lib. Either way
    # the '.' before the backslash is no extension.
    if WINDOWS:
        (directory / "fw.d").mkdir()
        (directory / "fw.d" / "lib").write_bytes(LIBRARY)
        files = {"fw.d/lib": LIBRARY, "fw.d/lib.asm": SYMBOLS}
    else:
        (directory / "fw.d\\lib").write_bytes(LIBRARY)
        files = {"fw.d\\lib": LIBRARY, "fw.d\\lib.asm": SYMBOLS}
    expect_console(run_tool(directory, ["fw.d\\lib"]), success_lines(0), 0)
    expect_files(directory, files)


@case()
def line_of_64_mib_without_line_feed(directory):
    library = b"A B 78563412 ;" + b"x" * 2**26
    (directory / "lib.vkp").write_bytes(library)
    expect_console(run_tool(directory, ["lib.vkp"]), success_lines(len(library) // 1024), 0)
    expect_files(directory, {"lib.vkp": library,
                             "lib.asm": b";" + b"x" * 2**26 + b"=0x12345678\r\n"})


@case(posix_only=True)
def long_lines_are_held_once(directory):
    """A line longer than the reader's blocks is held once, in one piece, whether it is
    skipped or an entry: the run's peak memory stays near the library's size, with the symbol
    line on top for an entry."""
    if os.environ.get("TERVOX_E2E_NO_ADDRESS_LIMIT") or EMULATED:
        print("skipped: a sanitizer or an emulator needs memory of its own")
        sys.exit(SKIP)
    mib = 2**20
    libraries = [
        (b";" + b"x" * (64 * mib - 1), 1.3),
        (b"".join(b"A B 78563412 ;int " + b"x" * (2 * mib - 30) + b"(void)\r\n"
                  for _ in range(32)), 1.3),
        (b"A B 78563412 ;" + b"x" * (64 * mib - 14), 2.2),
    ]
    for library, bound in libraries:
        (directory / "lib.vkp").write_bytes(library)
        # GNU time measures the tool alone: a child of this interpreter would count the
        # interpreter's pages, the library's bytes among them, from before it started the tool.
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", "peak.txt"] + tool_command()
                                + ["lib.vkp"], cwd=directory, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=120, check=False)
        expect(result.returncode == 0, f"the run failed: {cut(result.stdout)}")
        peak = int((directory / "peak.txt").read_text().split()[-1]) * 1024
        (directory / "peak.txt").unlink()
        expect(peak <= bound * len(library) + 16 * mib,
               f"peak memory {peak / mib:.0f} MiB for a library of {len(library) / mib:.0f} MiB,"
               f" more than {bound} times it")


@case()
def default_library_is_lib01(directory):
    (directory / "lib01.vkp").write_bytes(LIBRARY)
    (directory / "lib01.asm").write_bytes(b"an older, longer symbol file" * 100)
    expect_console(run_tool(directory, []), success_lines(0), 0)
    expect_files(directory, {"lib01.vkp": LIBRARY, "lib01.asm": SYMBOLS})


@case()
def missing_library_exits_1(directory):
    advice = b"; name a library: tervox LIBRARY"
    if WINDOWS:
        advice += b", or drop a library onto tervox.exe"
    expect_console(run_tool(directory, []), [b"Error opening file lib01.vkp"], 1,
                   re.compile(rb"tervox: lib01\.vkp: .+" + re.escape(advice)) if WINDOWS else
                   b"tervox: lib01.vkp: No such file or directory" + advice)
    expect_console(run_tool(directory, ["no such/lib.vkp"]),
                   [b"Error opening file no such/lib.vkp"], 1,
                   reason(b"no such/lib.vkp", b"No such file or directory"))
    expect_files(directory, {})


@case()
def directory_as_library_exits_1(directory):
    (directory / "lib.vkp").mkdir()
    expect_console(run_tool(directory, ["lib.vkp"]), [b"Error opening file lib.vkp"], 1,
                   reason(b"lib.vkp", b"Is a directory"))
    expect_files(directory, {})


@case()
def size_counts_every_byte_in_whole_kib(directory):
    # Bytes after a 0x1A are counted although they are never read.
    for size, kib in [(0, 0), (1023, 0), (1024, 1), (2047, 1), (2048, 2)]:
        library = (b"\x1a" + b"A B 11111111 ;int a(void)\r\n" * 100)[:size]
        (directory / "lib.vkp").write_bytes(library)
        expect_console(run_tool(directory, ["lib.vkp"]), success_lines(kib), 0)
        expect_files(directory, {"lib.vkp": library, "lib.asm": b""})


@case()
def library_over_4_gib_reports_exact_size(directory):
    size = 5 * 2**30 + 3000
    with open(directory / "big.vkp", "wb") as library:
        library.write(b"\x1a")
        library.truncate(size)
    expect_console(run_tool(directory, ["big.vkp"]), success_lines(size // 1024), 0)
    expect_files(directory, {"big.vkp": None, "big.asm": b""})


@case(posix_only=True)
def existing_symbol_file_is_written_in_place(directory):
    """An existing symbol file is written anew in place: reached through a link, with a second
    name, and readable by its owner alone, it keeps its mode, the link and both names, and
    both names show the new symbols."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    (directory / "real.asm").write_bytes(b"an older symbol file\r\n")
    os.chmod(directory / "real.asm", 0o600)
    os.link(directory / "real.asm", directory / "second.asm")
    (directory / "lib.asm").symlink_to("real.asm")
    inode = (directory / "real.asm").stat().st_ino
    expect_console(run_tool(directory, ["lib.vkp"]), success_lines(0), 0)
    expect(os.readlink(directory / "lib.asm") == "real.asm", "the link was replaced")
    real = (directory / "real.asm").stat()
    expect(real.st_mode & 0o7777 == 0o600, f"the file's mode is now {real.st_mode & 0o7777:o}")
    expect(real.st_ino == inode and real.st_nlink == 2 and
           (directory / "second.asm").stat().st_ino == inode,
           "the file was replaced, not written in place")
    expect_files(directory, {"lib.vkp": LIBRARY, "lib.asm": None, "real.asm": SYMBOLS,
                             "second.asm": SYMBOLS})


@case()
def symbol_file_would_overwrite_library(directory):
    (directory / "lib.asm").write_bytes(LIBRARY)
    expect_console(run_tool(directory, ["lib.asm"]),
                   [b"Error: symbol file would overwrite library file lib.asm"], 1)
    expect_files(directory, {"lib.asm": LIBRARY})


@case(posix_only=True)
def link_to_own_symbol_file_is_refused(directory):
    (directory / "lib.asm").write_bytes(LIBRARY)
    (directory / "lib.vkp").symlink_to("lib.asm")
    expect_console(run_tool(directory, ["lib.vkp"]),
                   [b"Error: symbol file would overwrite library file lib.vkp"], 1)
    expect_files(directory, {"lib.asm": LIBRARY, "lib.vkp": None})


@case()
def directory_as_symbol_file_reports_write_error(directory):
    (directory / "lib.vkp").write_bytes(LIBRARY)
    (directory / "lib.asm").mkdir()
    expect_console(run_tool(directory, ["lib.vkp"]),
                   failure_lines(0, b"Error writing file lib.asm"), 1,
                   reason(b"lib.asm", b"Is a directory"))
    expect_files(directory, {"lib.vkp": LIBRARY})


@case(posix_only=True)
def disk_full_reports_write_error(directory):
    (directory / "lib.vkp").write_bytes(LIBRARY)
    (directory / "lib.asm").symlink_to("/dev/full")
    expect_console(run_tool(directory, ["lib.vkp"]),
                   failure_lines(0, b"Error writing file lib.asm"), 1,
                   reason(b"lib.asm", b"No space left on device"))
    # A device is no half-written file: the link stays.
    expect_files(directory, {"lib.vkp": LIBRARY, "lib.asm": None})


@case(posix_only=True)
def file_size_limit_reports_write_error(directory):
    library = b"0000: FFFFFFFF 78563412 ;000: int Sample(void)\r\n" * 5000
    (directory / "lib.vkp").write_bytes(library)

    def limit_file_size():
        # The limit's signal keeps its default action, which would end the run mid-line.
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

    expect_console(run_tool(directory, ["lib.vkp"], preexec_fn=limit_file_size),
                   failure_lines(len(library) // 1024, b"Error writing file lib.asm"), 1,
                   reason(b"lib.asm", b"File too large"))
    expect_files(directory, {"lib.vkp": library})


def strace_command(args, *strace_options):
    """The tool under strace, which injects faults and delays into its system calls."""
    expect(shutil.which("strace"), "strace is not installed (Debian: strace)")
    return ["strace", "-f", "-qq", "-o", "/dev/null", *strace_options] + tool_command() + args


def traced_environment():
    """LeakSanitizer cannot run under a tracer; the untraced cases look for leaks."""
    return dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")


def traced(directory, args, *strace_options, timeout=120, preexec_fn=None):
    try:
        return subprocess.run(strace_command(args, *strace_options), cwd=directory,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout,
                              env=traced_environment(), preexec_fn=preexec_fn, check=False)
    except subprocess.TimeoutExpired as timed_out:
        raise AssertionError(f"no end after {timeout} s: {timed_out.stdout!r}") from None


def start_traced(directory, args, *strace_options, **popen_options):
    """The tool under strace, started and left running, for a case that acts while it runs."""
    return subprocess.Popen(strace_command(args, *strace_options), cwd=directory,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=traced_environment(), **popen_options)


def symbol_file_filter(directory):
    """strace's options for the calls on lib.asm alone: named as the tool names it, or by the
    descriptor it opened."""
    return ["-P", "lib.asm", "-P", str(directory.resolve() / "lib.asm")]


@case(posix_only=True)
def library_survives_a_failed_look_at_its_link(directory):
    """With the symbol file a link to the library, no failing stat call anywhere in the run
    lets the library be overwritten: a comparison that fails counts as the same file."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    (directory / "lib.asm").symlink_to("lib.vkp")
    stat_calls = "%stat,%fstat"
    traced(directory, ["lib.vkp"], "-e", f"trace={stat_calls}", "-o", "calls.txt")
    calls = (directory / "calls.txt").read_text().splitlines()
    (directory / "calls.txt").unlink()
    count = sum(1 for line in calls if "+++" not in line)
    expect(count >= 4, f"only {count} stat calls in a run: {calls}")
    for call in range(1, count + 1):
        result = traced(directory, ["lib.vkp"], "-e", f"trace={stat_calls}",
                        "-e", f"inject={stat_calls}:error=EIO:when={call}")
        expect(result.returncode != 0, f"the run succeeded with stat call {call} failing")
        expect_files(directory, {"lib.vkp": LIBRARY, "lib.asm": None})


@case(posix_only=True)
def link_made_while_the_library_is_read_is_refused(directory):
    """A link to the library put in the symbol file's place after the first check, while the
    library is being read: the file opened for writing is compared with the library."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    library = str((directory / "lib.vkp").resolve())
    process = start_traced(directory, ["lib.vkp"], "-P", library,
                           "-e", "inject=read:delay_enter=1000000:when=1", bufsize=0)
    # The banner comes once the first check is done, and the first read waits a second. Read
    # unbuffered, so that nothing after the banner is held back from what comes next.
    shown = b""
    while BANNER not in shown:
        line = process.stdout.readline()
        if not line:
            raise AssertionError(f"no banner before the run ended, with {process.wait()}: "
                                 f"{cut(shown)}")
        shown += line
    (directory / "lib.asm").symlink_to("lib.vkp")
    stdout, stderr = process.communicate(timeout=60)
    stdout = shown + stdout
    expect_console(subprocess.CompletedProcess([], process.returncode, stdout, stderr),
                   failure_lines(0, b"Error: symbol file would overwrite library file lib.vkp"),
                   1)
    expect_files(directory, {"lib.vkp": LIBRARY, "lib.asm": None})


# Every signal that would end the run: it still ends by that signal, and removes what it wrote.
INTERRUPTIONS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                 signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU]


def no_core_dump():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


@case(posix_only=True)
def interrupted_run_leaves_no_symbol_file(directory):
    """Ctrl-C, Ctrl-\\, a request to terminate, a closed terminal, a timer or a user signal while
    the symbol file is being written: the run ends by that signal, and the part written so far
    is removed. A broken pipe only fails a write to a pipe, so a sent one changes nothing."""
    library = b"0000: FFFFFFFF 78563412 ;000: int Sample(void)\r\n" * 1_000_000
    (directory / "lib.vkp").write_bytes(library)
    symbols = directory / "lib.asm"
    for interruption in INTERRUPTIONS + [signal.SIGPIPE]:
        process = subprocess.Popen(tool_command() + ["lib.vkp"], cwd=directory,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, preexec_fn=no_core_dump)
        deadline = time.monotonic() + 60
        while not (symbols.exists() and symbols.stat().st_size > 0):
            expect(process.poll() is None and time.monotonic() < deadline,
                   f"before {interruption.name}: the run ended before its symbol file had "
                   f"content, with {process.returncode}")
            time.sleep(0.001)
        process.send_signal(interruption)
        stdout, stderr = process.communicate(timeout=60)
        if interruption == signal.SIGPIPE:
            expect_console(subprocess.CompletedProcess([], process.returncode, stdout, stderr),
                           success_lines(len(library) // 1024), 0)
            expect(symbols.stat().st_size == len(b"Sample=0x12345678\r\n") * 1_000_000,
                   f"after SIGPIPE the symbol file holds {symbols.stat().st_size} bytes")
            symbols.unlink()
            continue
        expect(process.returncode == -interruption,
               f"the run ended with {process.returncode}, not by {interruption.name}")
        expect(b"Done!" not in stdout and not without_emulator_notes(stderr),
               f"the run went on: {cut(stdout)} {cut(stderr)}")
        expect_files(directory, {"lib.vkp": None})


@case(posix_only=True)
def cpu_time_limit_leaves_no_symbol_file(directory):
    """A limit on processor time, as batch systems and CI runners set, that runs out while the
    symbol file is written: the run ends by SIGXCPU and leaves no symbol file, whether it made
    the file or one was there before. The limit is set as prlimit sets one, once writing has
    begun, a second above what the run has used."""
    library = b"A B 78563412 ;int a(void)\r\n" * 3_000_000
    (directory / "lib.vkp").write_bytes(library)
    symbols = directory / "lib.asm"
    ticks = os.sysconf("SC_CLK_TCK")
    for before in (None, b"an older symbol file\r\n"):
        if before is not None:
            symbols.write_bytes(before)
        process = subprocess.Popen(tool_command() + ["lib.vkp"], cwd=directory,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, preexec_fn=no_core_dump)
        deadline = time.monotonic() + 60
        while not (symbols.exists() and symbols.open("rb").read(2) == b"a="):
            expect(process.poll() is None and time.monotonic() < deadline,
                   f"with {before!r} before: the run ended before it wrote, with "
                   f"{process.returncode}")
            time.sleep(0.001)
        # The tool's own processor time so far: user and system time in the kernel's ticks.
        fields = Path(f"/proc/{process.pid}/stat").read_text().rsplit(")", 1)[1].split()
        used = (int(fields[11]) + int(fields[12])) // ticks
        resource.prlimit(process.pid, resource.RLIMIT_CPU, (used + 1, used + 10))
        returncode = process.wait(timeout=120)
        expect(returncode == -signal.SIGXCPU,
               f"with {before!r} before: the run ended with {returncode}, not by SIGXCPU")
        expect_files(directory, {"lib.vkp": None})


def without_emulator_notes(stderr):
    """What the run itself wrote to standard error: qemu-user adds a line of its own when the
    program it runs ends by a signal."""
    if not EMULATED:
        return stderr
    return re.sub(rb"qemu: uncaught target signal \d+ \([^)\n]*\)( - core dumped)?\n", b"", stderr)


def tool_under_strace(process, timeout=60):
    """The process id of the tool that strace runs, once it runs the tool: strace starts
    children of its own first, to try what the system can trace. Under emulation the process
    is the emulator's."""
    tool = Path(shutil.which(tool_command()[0])).resolve()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for task in Path(f"/proc/{process.pid}/task").glob("*/children"):
            for child in task.read_text().split():
                try:
                    if Path(f"/proc/{child}/exe").resolve() == tool:
                        return int(child)
                except OSError:
                    pass  # gone meanwhile
        expect(process.poll() is None, f"strace ended with {process.returncode} before the run")
        time.sleep(0.001)
    raise AssertionError(f"strace started no run within {timeout} s")


def wait_until_held_open(process, pid, path, what, timeout=60):
    """Waits until the run has `path` open: the explicit sign that it reached that point."""
    deadline = time.monotonic() + timeout
    target = str(path.resolve())
    while time.monotonic() < deadline:
        try:
            descriptors = list(Path(f"/proc/{pid}/fd").iterdir())
        except FileNotFoundError:
            stdout, stderr = process.communicate(timeout=timeout)
            raise AssertionError(f"the run ended before {what}, with {process.returncode}: "
                                 f"{stdout[-500:]!r} {stderr[-500:]!r}") from None
        for descriptor in descriptors:
            try:
                if os.readlink(descriptor) == target:
                    return
            except FileNotFoundError:
                pass  # closed meanwhile
        time.sleep(0.001)
    raise AssertionError(f"the run did not hold {path.name} open within {timeout} s ({what})")


def finish(process, timeout=60):
    stdout, stderr = process.communicate(timeout=timeout)
    return subprocess.CompletedProcess([], process.returncode, stdout, stderr)


def count_calls(directory, calls, library, mark="lib.asm"):
    """How many calls of the class `calls` a plain run makes: in all, and before the first call
    that names `mark` (by default, before the run opens its symbol file)."""
    (directory / "lib.vkp").write_bytes(library)
    traced(directory, ["lib.vkp"], "-e", f"trace=openat,{calls}", "-o", "calls.txt")
    # Each line starts with the process id, then the call.
    lines = [line.split(maxsplit=1)[1] for line in (directory / "calls.txt").read_text().splitlines()
             if "+++" not in line and "resumed>" not in line]
    (directory / "calls.txt").unlink()
    (directory / "lib.asm").unlink(missing_ok=True)
    marked = next(i for i, line in enumerate(lines) if f'"{mark}"' in line)
    counted = [i for i, line in enumerate(lines) if not line.startswith("openat(")]
    return len(counted), sum(1 for i in counted if i < marked)


def put_symlink(directory, library):
    (directory / "put").symlink_to("lib.vkp")
    return library


def put_hard_link(directory, library):
    os.link(directory / "lib.vkp", directory / "put")
    return library


def put_other_file(directory, _library):
    (directory / "put").write_bytes(b"someone else's file\r\n")
    return b"someone else's file\r\n"


def put_bind_mount(directory, library):
    if not shutil.which("mount"):
        print("bind mount not tried: there is no mount command")
        return None
    (directory / "put").write_bytes(b"")
    mounted = subprocess.run(["mount", "--bind", str(directory / "lib.vkp"),
                              str(directory / "put")], capture_output=True, check=False)
    if mounted.returncode != 0:
        print(f"bind mount not tried: mount refused it here: {mounted.stderr!r}")
        return None
    return library


@case(posix_only=True)
def what_is_put_in_the_symbol_files_place_survives(directory):
    """A link to the library, or another file, put at the symbol file's path while it is being
    written: when the write then fails or the run is interrupted, the clean-up acts on the
    run's own file alone, and what was put there stays as it is."""
    library = b"0000: FFFFFFFF 78563412 ;000: int Sample(void)\r\n" * 20_000
    # The first write to the symbol file waits a second once done, so the swap comes between it
    # and the rest.
    _, before_open = count_calls(directory, "write", library)
    hold = ["-e", f"inject=write:delay_exit=1000000:when={before_open + 1}"]

    def limit_file_size():
        resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))

    puts = [put_symlink, put_hard_link, put_other_file]
    if os.geteuid() == 0:
        puts.append(put_bind_mount)
    for put in puts:
        for ending in ("failed write", "interruption"):
            (directory / "lib.vkp").write_bytes(library)
            process = start_traced(
                directory, ["lib.vkp"], *hold,
                preexec_fn=limit_file_size if ending == "failed write" else None)
            pid = tool_under_strace(process)
            wait_until_held_open(process, pid, directory / "lib.asm", "it opened its symbol file")
            content = put(directory, library)
            if content is None:
                process.kill()
                process.communicate()
                break
            try:
                if put is not put_bind_mount:
                    os.rename(directory / "put", directory / "lib.asm")
                else:
                    subprocess.run(["mount", "--bind", str(directory / "lib.vkp"),
                                    str(directory / "lib.asm")], check=True)
                if ending == "interruption":
                    os.kill(pid, signal.SIGINT)
                result = finish(process)
            finally:
                if put is put_bind_mount:
                    subprocess.run(["umount", str(directory / "lib.asm")], check=False)
                    subprocess.run(["umount", str(directory / "put")], check=False)
            case_name = f"{put.__name__}, then a {ending}"
            if ending == "interruption":
                expect(result.returncode == -signal.SIGINT,
                       f"{case_name}: the run ended with {result.returncode}, not by SIGINT")
            else:
                expect_console(result, failure_lines(len(library) // 1024,
                                                     b"Error writing file lib.asm"), 1,
                               reason(b"lib.asm", b"File too large"))
            expect((directory / "lib.vkp").read_bytes() == library,
                   f"{case_name}: the library changed")
            if put is put_bind_mount:
                # Under the mount the run's own file could not be removed: it is left empty.
                expect((directory / "lib.asm").read_bytes() == b"",
                       f"{case_name}: the run's own file holds symbols")
            else:
                expect((directory / "lib.asm").read_bytes() == content,
                       f"{case_name}: what was put in place changed")
            for name in ("lib.asm", "put"):
                if (directory / name).exists() or (directory / name).is_symlink():
                    (directory / name).unlink()


@case(posix_only=True)
def interruption_while_the_guard_is_set_up_leaves_no_file(directory):
    """A signal that comes while the symbol file is being opened, before the guard is in place:
    a file the run made is removed, and one that was there before stays as it was."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    old = b"an older symbol file\r\n"
    # Setting up the guard waits a second, once the file is open.
    _, before_open = count_calls(directory, "rt_sigaction", LIBRARY)
    hold = ["-e", f"inject=rt_sigaction:delay_enter=1000000:when={before_open + 1}"]
    for before in (None, old):
        if before is not None:
            (directory / "lib.asm").write_bytes(before)
        process = start_traced(directory, ["lib.vkp"], *hold)
        pid = tool_under_strace(process)
        wait_until_held_open(process, pid, directory / "lib.asm", "it opened its symbol file")
        os.kill(pid, signal.SIGINT)
        result = finish(process)
        expect(result.returncode == -signal.SIGINT,
               f"with {before!r} before: the run ended with {result.returncode}, not by SIGINT")
        expect_files(directory, {"lib.vkp": LIBRARY} if before is None
                     else {"lib.vkp": LIBRARY, "lib.asm": before})


@case(posix_only=True)
def refused_or_failed_run_leaves_no_file_it_made(directory):
    """A stat call that fails at any point of the run, or a guard that cannot be set up (a
    signal action or mask that the system refuses): the run either converts the whole library,
    or ends with an error and leaves no symbol file it made, and a file that was there before
    stays as it was."""
    old = b"an older symbol file\r\n"
    injections = []
    # The calls of the run itself, from its first look at the library or at its symbol file.
    for calls, mark in (("%stat,%fstat", "lib.vkp"), ("rt_sigaction", "lib.asm"),
                        ("rt_sigprocmask", "lib.asm")):
        total, before = count_calls(directory, calls, LIBRARY, mark)
        injections += [(calls, when) for when in range(before + 1, total + 1)]
    errors = 0
    for before in (None, old):
        for calls, when in injections:
            if before is not None:
                (directory / "lib.asm").write_bytes(before)
            result = traced(directory, ["lib.vkp"], "-e", f"trace={calls}",
                            "-e", f"inject={calls}:error=EIO:when={when}")
            what = f"{calls} call {when} failing, with {before!r} before"
            expect(result.returncode in (0, 1), f"{what}: the run ended with {result.returncode}")
            if result.returncode == 0:
                expect((directory / "lib.asm").read_bytes() == SYMBOLS,
                       f"{what}: a run that succeeded wrote the wrong symbols")
                (directory / "lib.asm").unlink()
                continue
            errors += 1
            try:
                expect_files(directory, {"lib.vkp": LIBRARY} if before is None
                             else {"lib.vkp": LIBRARY, "lib.asm": before})
            except AssertionError as failure:
                raise AssertionError(f"{what}: {failure}") from None
            (directory / "lib.asm").unlink(missing_ok=True)
    expect(errors > 0, "no injected failure made the run fail")


@case(posix_only=True)
def signal_the_system_keeps_needs_no_guard(directory):
    """Valgrind and qemu-user keep some real-time signals for themselves and refuse a handler
    for them with EINVAL: such a signal cannot reach the run, so the run converts as always.
    The same refusal for a standard signal, or for every signal, leaves the run unguarded: it
    refuses to write."""
    _, before_open = count_calls(directory, "rt_sigaction", LIBRARY)
    # The guard replaces the standard signals' actions first (twenty of them on Linux), then
    # the real-time ones'.
    for when, converts in ((before_open + 25, True), (before_open + 1, False),
                           (f"{before_open + 1}+", False)):
        result = traced(directory, ["lib.vkp"], "-e", "trace=rt_sigaction",
                        "-e", f"inject=rt_sigaction:error=EINVAL:when={when}")
        what = f"rt_sigaction call {when} refused"
        try:
            if converts:
                expect_console(result, success_lines(0), 0)
                expect_files(directory, {"lib.vkp": LIBRARY, "lib.asm": SYMBOLS})
                (directory / "lib.asm").unlink()
            else:
                expect_console(result, failure_lines(0, b"Error writing file lib.asm"), 1,
                               reason(b"lib.asm", b"Invalid argument"))
                expect_files(directory, {"lib.vkp": LIBRARY})
        except AssertionError as failure:
            raise AssertionError(f"{what}: {failure}") from None


@case(posix_only=True)
def guard_that_fails_never_lets_a_size_limit_kill_the_run(directory):
    """A signal action the system refuses while the guard is set up, under a file size limit
    the symbol file passes: the run reports a write error, rather than being killed part way,
    and leaves no symbol file."""
    library = b"0000: FFFFFFFF 78563412 ;000: int Sample(void)\r\n" * 5000
    total, before_open = count_calls(directory, "rt_sigaction", library)

    def limit_file_size():
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

    for when in range(before_open + 1, total + 1):
        result = traced(directory, ["lib.vkp"], "-e", "trace=rt_sigaction",
                        "-e", f"inject=rt_sigaction:error=EIO:when={when}",
                        preexec_fn=limit_file_size)
        try:
            # The guard that failed, or the size limit that a guard set up in part let through.
            expect_console(result, failure_lines(len(library) // 1024,
                                                 b"Error writing file lib.asm"), 1,
                           reason(b"lib.asm"))
            expect_files(directory, {"lib.vkp": library})
        except AssertionError as failure:
            raise AssertionError(f"rt_sigaction call {when} failing: {failure}") from None


@case(posix_only=True)
def symbol_fifo_whose_reader_leaves_reports_write_error(directory):
    """The symbol file is a FIFO whose reader goes away part way: the write fails, the run says
    so, and the FIFO stays."""
    library = b"0000: FFFFFFFF 78563412 ;000: int Sample(void)\r\n" * 100_000
    (directory / "lib.vkp").write_bytes(library)
    os.mkfifo(directory / "lib.asm")
    reader = subprocess.Popen(["head", "-c", "100", str(directory / "lib.asm")],
                              stdout=subprocess.DEVNULL)
    result = run_tool(directory, ["lib.vkp"])
    reader.wait(timeout=60)
    expect_console(result, failure_lines(len(library) // 1024, b"Error writing file lib.asm"), 1,
                   reason(b"lib.asm", b"Broken pipe"))
    expect((directory / "lib.asm").is_fifo(), "the FIFO is gone")
    expect_files(directory, {"lib.vkp": library, "lib.asm": None})


@case(posix_only=True)
def write_that_stores_nothing_reports_write_error(directory):
    """A write that stores nothing would store nothing when tried again: it is a failure, not
    a reason to try for ever."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    result = traced(directory, ["lib.vkp"], *symbol_file_filter(directory),
                    "-e", "inject=write:retval=0:when=3+", timeout=30)
    expect_console(result, failure_lines(0, b"Error writing file lib.asm"), 1,
                   reason(b"lib.asm", b"the system gave no reason"))
    expect_files(directory, {"lib.vkp": LIBRARY})


@case(posix_only=True)
def each_symbol_line_is_written_whole_and_alone(directory):
    """Every symbol line reaches the file in a write of its own, in order, so that what the run
    hands the system is always whole lines; thousands of them, more than the tool builds at a
    time, with names of every length."""
    count = 5000
    names = [b"N" * (i % 40) + b"%d" % i for i in range(count)]
    library = b"".join(
        b"%04X: FFFFFFFF %02X563412 ;%03X: int %s(void)\r\n" % (i * 4, i % 256, i, name)
        for i, name in enumerate(names))
    (directory / "lib.vkp").write_bytes(library)
    expected = [b"%s=0x123456%02X\r\n" % (name, i % 256 & 0xFE) for i, name in enumerate(names)]
    result = traced(directory, ["lib.vkp"], *symbol_file_filter(directory), "-e", "trace=write",
                    "-e", "signal=none", "-xx", "-s", "1000", "-o", "writes.txt")
    expect_console(result, success_lines(len(library) // 1024), 0)
    trace = (directory / "writes.txt").read_text()
    written = [bytes.fromhex(data.replace("\\x", ""))
               for data in re.findall(r'write\(\d+, "((?:\\x[0-9a-f]{2})*)", \d+\) = \d+', trace)]
    expect(len(written) == count, f"{len(written)} writes, expected one for each of {count} lines")
    for i, (got, line) in enumerate(zip(written, expected)):
        expect(got == line, f"write {i} was {cut(got)}, expected {cut(line)}")
    expect((directory / "lib.asm").read_bytes() == b"".join(expected), "lib.asm differs")


@case(posix_only=True)
def symbol_file_that_cannot_be_removed_is_left_empty(directory):
    """A write fails, and so does the removal of the incomplete file: what stays holds no
    symbol line that could pass for a result."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    result = traced(directory, ["lib.vkp"], *symbol_file_filter(directory),
                    "-e", "inject=write:error=EIO:when=3",
                    "-e", "inject=unlink,unlinkat:error=EACCES")
    expect_console(result, failure_lines(0, b"Error writing file lib.asm"), 1,
                   reason(b"lib.asm", b"Input/output error"))
    expect_files(directory, {"lib.vkp": LIBRARY, "lib.asm": b""})


@case()
def utf16_library_is_refused(directory):
    """A library saved as "Unicode" by a Windows editor, UTF-16 in either byte order with its
    mark: refused with a message, and no symbol file is made or changed."""
    text = "0000: FFFFFFFF 78563412 ;000: int Sample(void)\r\n"
    old = b"an older symbol file\r\n"
    for mark, encoding in ((b"\xff\xfe", "utf-16-le"), (b"\xfe\xff", "utf-16-be")):
        library = mark + text.encode(encoding)
        for before in (None, old):
            (directory / "lib.vkp").write_bytes(library)
            files = {"lib.vkp": library}
            if before is not None:
                (directory / "lib.asm").write_bytes(before)
                files["lib.asm"] = before
            expect_console(run_tool(directory, ["lib.vkp"]),
                           failure_lines(0, b"Error: file is UTF-16, save it as UTF-8 or ANSI: "
                                            b"lib.vkp"), 1)
            expect_files(directory, files)
            (directory / "lib.asm").unlink(missing_ok=True)


@case(posix_only=True)
def unreadable_library_reports_read_error(directory):
    # /proc/self/mem opens, but reading its first page fails.
    expect_console(run_tool(directory, ["/proc/self/mem"]),
                   failure_lines(0, b"Error reading file /proc/self/mem"), 1,
                   reason(b"/proc/self/mem", b"Input/output error"))
    expect_files(directory, {})


@case(posix_only=True)
def out_of_memory_reports_error(directory):
    if os.environ.get("TERVOX_E2E_NO_ADDRESS_LIMIT"):
        print("skipped: an address-space limit cannot be set under this build")
        sys.exit(SKIP)
    if EMULATED:
        print("skipped: qemu-user needs more than the limit for its own translation buffer")
        sys.exit(SKIP)
    # More than the limit: the library's text alone does not fit.
    library = b"0000: FFFFFFFF 78563412 ;000: int ReasonablyLongFunctionName(void)\r\n" * 1_000_000
    (directory / "lib.vkp").write_bytes(library)

    def limit_address_space():
        limit = 64 * 2**20
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    expect_console(run_tool(directory, ["lib.vkp"], preexec_fn=limit_address_space),
                   failure_lines(len(library) // 1024,
                                 b"Error: not enough memory for file lib.vkp"), 1)
    expect_files(directory, {"lib.vkp": None})


def absolute(path):
    """The path as a user's drop passes it: absolute, in the host's own form."""
    return "Z:" + str(path).replace("/", "\\") if WINDOWS else str(path)


@case()
def input_that_is_no_terminal_does_not_wait(directory):
    """No one can press a key on a pipe kept open, a file or the null device: the prompt is
    shown and the run ends by itself."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    (directory / "keys.txt").write_bytes(b"x\r\n")
    read_end, write_end = os.pipe()
    try:
        result = run_tool(directory, ["lib.vkp"], stdin=read_end)
    finally:
        os.close(read_end)
        os.close(write_end)
    expect_console(result, success_lines(0), 0)
    with open(directory / "keys.txt", "rb") as keys:
        expect_console(run_tool(directory, ["lib.vkp"], stdin=keys), success_lines(0), 0)
    if WINDOWS:
        # NUL exists only inside Windows: let its command interpreter redirect to it.
        command = tool_command()
        redirected = f"{absolute(command[-1])} lib.vkp < NUL"
        result = subprocess.run(command[:-1] + ["cmd", "/c", redirected], cwd=directory,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                                check=False)
    else:
        result = run_tool(directory, ["lib.vkp"], stdin=subprocess.DEVNULL)
    expect_console(result, success_lines(0), 0)
    expect_files(directory, {"lib.vkp": LIBRARY, "lib.asm": SYMBOLS, "keys.txt": None})


# Folders and file names from outside any ANSI code page: Cyrillic, CJK with a space, and an
# emoji outside the Basic Multilingual Plane.
UNICODE_NAMES = [("Прошивка", "библиотека"), ("固件 目录", "库"), ("rocket 🚀", "🚀")]


@case()
def unicode_names_convert(directory):
    elsewhere = directory / "elsewhere"
    elsewhere.mkdir()
    files = {}
    for folder, name in UNICODE_NAMES:
        (directory / folder).mkdir()
        for stem in (name, "lib01"):
            (directory / folder / f"{stem}.vkp").write_bytes(LIBRARY)
            files[f"{folder}/{stem}.vkp"] = LIBRARY
        relative = f"{folder}/{name}.vkp"
        expect_console(run_tool(directory, [relative]), success_lines(0), 0)
        # Dropped on the tool: an absolute path, from another current folder.
        (directory / folder / f"{name}.asm").unlink()
        expect_console(run_tool(elsewhere, [absolute(directory / relative)]), success_lines(0), 0)
        # Double-clicked inside such a folder: the default name.
        expect_console(run_tool(directory / folder, []), success_lines(0), 0)
        files[f"{folder}/{name}.asm"] = SYMBOLS
        files[f"{folder}/lib01.asm"] = SYMBOLS
        missing = f"{folder}/нет {name}.vkp"
        expect_console(run_tool(directory, [missing]),
                       [b"Error opening file " + missing.encode()], 1,
                       reason(missing.encode(), b"No such file or directory"))
    expect_files(directory, files)


def read_terminal_until(controller, wanted, process, timeout=30):
    """What the run shows on its terminal, up to and with `wanted`: the sign it got there."""
    shown = b""
    deadline = time.monotonic() + timeout
    while wanted not in shown:
        expect(time.monotonic() < deadline and process.poll() is None,
               f"no {wanted!r} on the terminal, which shows {shown[-300:]!r}")
        if select.select([controller], [], [], 0.05)[0]:
            shown += os.read(controller, 4096)
    return shown


def read_terminal_rest(controller):
    shown = b""
    while select.select([controller], [], [], 0.02)[0]:
        try:
            chunk = os.read(controller, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    return shown


@case(posix_only=True)
def terminal_pause_takes_the_whole_key(directory):
    """At a terminal the run waits for one key, reads every byte the terminal sends for it
    (an arrow or a function key is an escape sequence, a character beyond ASCII several UTF-8
    bytes), and leaves the terminal as it found it, with nothing for the next reader."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    keys = [b"x", b"\x1b[A", b"\x1b[1;5C", b"\x1bOP", b"\x1b[15~", b"\xc3\xa9", b"\xe2\x82\xac",
            b"\xf0\x9f\x9a\x80"]
    for key in keys:
        controller, terminal = pty.openpty()
        try:
            process = subprocess.Popen(tool_command() + ["lib.vkp"], cwd=directory,
                                       stdin=terminal, stdout=terminal, stderr=subprocess.PIPE)
            shown = read_terminal_until(controller, b"Press any key to continue", process)
            time.sleep(0.05)
            expect(process.poll() is None, "the run ended before a key was pressed")
            os.write(controller, key)
            returncode = process.wait(timeout=30)
            shown += read_terminal_rest(controller)
            modes = termios.tcgetattr(terminal)
            # What is left, read as the next program in raw mode would read it.
            raw = list(modes)
            raw[3] &= ~(termios.ICANON | termios.ECHO)
            raw[6][termios.VMIN], raw[6][termios.VTIME] = 0, 0
            termios.tcsetattr(terminal, termios.TCSANOW, raw)
            left = os.read(terminal, 64)
        finally:
            os.close(controller)
            os.close(terminal)
        # The terminal shows each line end as CR LF.
        expect_console(subprocess.CompletedProcess([], returncode, shown.replace(b"\r\n", b"\n"),
                                                   process.stderr.read()), success_lines(0), 0)
        expect(modes[3] & termios.ECHO and modes[3] & termios.ICANON,
               f"the terminal was not restored after {key!r}")
        expect(left == b"", f"after the key {key!r}, {left!r} was left for the next program")


@case(posix_only=True)
def prompt_that_nobody_sees_does_not_wait(directory):
    """The keyboard at a terminal, the output in a file or a pipe: the prompt is not on the
    screen, so the run writes it as always and ends without a key."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    controller, terminal = pty.openpty()
    try:
        with open(directory / "log.txt", "wb") as log:
            process = subprocess.Popen(tool_command() + ["lib.vkp"], cwd=directory,
                                       stdin=terminal, stdout=log, stderr=subprocess.PIPE)
            try:
                returncode = process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                raise AssertionError("the run waited for a key with its output in a file")
        stderr = process.stderr.read()
    finally:
        os.close(controller)
        os.close(terminal)
    expect_console(subprocess.CompletedProcess([], returncode, (directory / "log.txt").read_bytes(),
                                               stderr), success_lines(0), 0)
    expect_files(directory, {"lib.vkp": LIBRARY, "lib.asm": SYMBOLS, "log.txt": None})


@case(windows_only=True)
def console_shows_names_as_they_are(directory):
    """A Windows console shows a name in any script as itself, and keeps its own code page.
    (Wine's console shows a character beyond the Basic Multilingual Plane as U+FFFD whatever a
    program writes, so no emoji is tried here.)"""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    tool = absolute(tool_command()[-1])
    # No space in it: wine quotes the whole command line for the interpreter once more.
    missing = "нет-固件.vkp"
    status, text = run_on_console(tool_command()[:-1], directory,
                                  f"chcp & {tool} lib.vkp & {tool} {missing} & chcp")
    expect(status == 0, f"the command interpreter exited with {status}: {text!r}")
    pages = re.findall(r"Active code page: *(\d+)", text)
    expect(len(pages) == 2 and pages[0] == pages[1],
           f"the console's code pages before and after the runs: {pages}")
    expect("Done! Time:" in text, f"the conversion did not finish: {text!r}")
    expect(f"Error opening file {missing}" in text, f"the name did not show as itself: {text!r}")
    expect_files(directory, {"lib.vkp": LIBRARY, "lib.asm": SYMBOLS})


@case(windows_only=True)
def console_prompt_nobody_sees_does_not_wait(directory):
    """The keyboard at the console, the output in a file: the run ends without a key press,
    and the file holds the prompt as always."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    tool = absolute(tool_command()[-1])
    status, text = run_on_console(tool_command()[:-1], directory, f"{tool} lib.vkp > log.txt")
    expect("continue" not in text, f"the prompt reached the console: {text!r}")
    expect_console(subprocess.CompletedProcess([], status, (directory / "log.txt").read_bytes(),
                                               b""), success_lines(0), 0)
    expect_files(directory, {"lib.vkp": LIBRARY, "lib.asm": SYMBOLS, "log.txt": None})


# Declarations of data items and of arrays of pointers, with the names they declare.
DECLARED_NAMES = [
    (b"int Table[16]", b"Table"),
    (b"unsigned char Buf[32];", b"Buf"),
    (b"const char *Name;", b"Name"),
    (b"int Value;", b"Value"),
    (b"int Grid[4][4];", b"Grid"),
    (b"int Table2 [16]", b"Table2"),
    (b"void (*Handlers[8])(int)", b"Handlers"),
    (b"int Foo(void);", b"Foo"),
    (b"RamValue", b"RamValue"),
]


@case()
def declared_names_of_data_items_assemble(directory):
    """A data item's name leaves out its array dimensions and a closing ';', an array of
    pointers its dimensions: the symbol file holds the declared names, and the assembler takes
    every line."""
    library = b"".join(b"%04X: FFFFFFFF %02X000020 ;%03d: %s\r\n" % (4 * i, 4 * i, i, declaration)
                       for i, (declaration, _) in enumerate(DECLARED_NAMES))
    symbols = b"".join(b"%s=0x200000%02X\r\n" % (name, 4 * i)
                       for i, (_, name) in enumerate(DECLARED_NAMES))
    (directory / "lib.vkp").write_bytes(library)
    expect_console(run_tool(directory, ["lib.vkp"]), success_lines(0), 0)
    expect_files(directory, {"lib.vkp": library, "lib.asm": symbols})
    assembled = subprocess.run(["as", "-o", "lib.o", "lib.asm"], cwd=directory,
                               capture_output=True, check=False)
    expect(assembled.returncode == 0 and not assembled.stderr,
           f"the assembler refused the symbol file: {cut(assembled.stderr)}")


@case()
def help_and_version_answer_at_once(directory):
    """--help and --version (and /? on Windows) answer with exit status 0, touch no file and
    wait for no key, even at a terminal; a library named --help is still converted as
    ./--help."""
    questions = [(["--help"], rb"Usage: tervox \[LIBRARY\]"), (["--version"], rb"tervox \d+\.\d+\.\d+")]
    if WINDOWS:
        questions.append((["/?"], rb"Usage: tervox \[LIBRARY\]"))
    for arguments, first_line in questions:
        result = run_tool(directory, arguments + ["lib.vkp"])
        expect(result.returncode == 0 and not result.stderr,
               f"{arguments}: exit status {result.returncode}, {cut(result.stderr)}")
        expect(re.match(first_line + re.escape(LINE_END), result.stdout),
               f"{arguments} answers {cut(result.stdout)}")
        expect(PROMPT.search(result.stdout) is None, f"{arguments} shows the prompt")
        if not WINDOWS:
            controller, terminal = pty.openpty()
            try:
                process = subprocess.Popen(tool_command() + arguments, cwd=directory,
                                           stdin=terminal, stdout=terminal,
                                           stderr=subprocess.PIPE)
                expect(process.wait(timeout=10) == 0, f"{arguments} at a terminal failed")
            except subprocess.TimeoutExpired:
                process.kill()
                raise AssertionError(f"{arguments} waits at a terminal") from None
            finally:
                os.close(controller)
                os.close(terminal)
    expect_files(directory, {})
    (directory / "--help").write_bytes(LIBRARY)
    expect_console(run_tool(directory, ["./--help"]), success_lines(0), 0)
    expect_files(directory, {"--help": LIBRARY, "--help.asm": SYMBOLS})


@case()
def utf32_library_is_refused_as_utf32(directory):
    """A library saved as UTF-32, in either byte order with its mark, is named as what it is,
    and no symbol file is made."""
    text = "0000: FFFFFFFF 78563412 ;000: int Sample(void)\r\n"
    for encoding in ("utf-32-le", "utf-32-be"):
        library = ("\ufeff" + text).encode(encoding)
        (directory / "lib.vkp").write_bytes(library)
        expect_console(run_tool(directory, ["lib.vkp"]),
                       failure_lines(0, b"Error: file is UTF-32, save it as UTF-8 or ANSI: "
                                        b"lib.vkp"), 1)
        expect_files(directory, {"lib.vkp": library})


@case(posix_only=True)
def symbol_path_in_a_link_loop_names_the_loop(directory):
    """A symbol path that is a link loop: the system cannot tell which file it is, so the run
    refuses to write, and standard error says why."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    (directory / "lib.asm").symlink_to("lib.asm")
    expect_console(run_tool(directory, ["lib.vkp"]),
                   [b"Error: symbol file would overwrite library file lib.vkp"], 1,
                   reason(b"lib.asm", b"Too many levels of symbolic links"))
    expect_files(directory, {"lib.vkp": LIBRARY, "lib.asm": None})


@case()
def example_assembles_to_its_addresses(directory):
    """The symbol file of the shipped example goes through the GNU assembler with every symbol
    at the address its library line gives, worked out here from well-formed lines alone."""
    example = (ROOT / "examples" / "lib01.vkp").read_bytes()
    (directory / "lib01.vkp").write_bytes(example)
    expect_console(run_tool(directory, []), success_lines(len(example) // 1024), 0)
    expected = {}
    for line in example.decode("ascii").split("\r\n"):
        entry = re.fullmatch(r"\S+ +\S+ ([0-9A-Fa-f]{8}) ;\d+: (.*)", line)
        if not entry or entry.group(1).upper() == "D11BA5ED":
            continue
        declaration = entry.group(2)
        pointer = declaration.find("(") == declaration.find("(*") != -1
        name = re.search(r"\(\*(\w+)" if pointer else r"(\w+)\s*(\(|$)", declaration).group(1)
        expected[name] = int.from_bytes(bytes.fromhex(entry.group(1)), "little") & ~1
    expect(len(expected) >= 30, f"only {len(expected)} entries recognised in the example")
    subprocess.run(["as", "-o", "lib01.o", "lib01.asm"], cwd=directory, check=True)
    listing = subprocess.run(["nm", "lib01.o"], cwd=directory, check=True, capture_output=True,
                             text=True).stdout
    symbols = {name: int(value, 16) for value, _, name in
               (line.split() for line in listing.splitlines())}
    expect(symbols == expected, f"assembled symbols {symbols}, expected {expected}")


def main():
    if sys.argv[1:] == ["--list"]:
        print(";".join(CASES))
        return 0
    function, posix_only, windows_only = CASES[sys.argv[1]]
    if posix_only and WINDOWS:
        print("skipped: this case needs POSIX links, devices, terminals or resource limits")
        return SKIP
    if windows_only and not WINDOWS:
        print("skipped: this case is about the Windows console")
        return SKIP
    with tempfile.TemporaryDirectory(prefix=f"tervox-{sys.argv[1]}-") as directory:
        try:
            function(Path(directory))
        except AssertionError as failure:
            print(f"FAILED: {failure}")
            return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
