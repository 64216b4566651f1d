"""The end-to-end cases' harness: running the tool as a user would, comparing its console lines
and the files it leaves, and the strace, process and terminal helpers the cases share.

TERVOX_E2E_PLATFORMS names the platforms the tool was built for, as the build picks its sources
(TERVOX_PLATFORMS, comma-separated; posix when unset): with windows the cases expect the console
lines of a Windows console (CR LF), and a case about one platform runs only on a build for it. TERVOX_E2E_NO_ADDRESS_LIMIT skips the cases that limit or
measure memory, which a sanitizer's shadow memory cannot live with. TERVOX_E2E_EMULATED says that
the tool is an emulator (qemu-user) running the program for another processor."""

import os
import re
import resource
import select
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SKIP = 77  # the exit status CTest counts as a skipped test
ROOT = Path(__file__).resolve().parents[2]
PLATFORMS = os.environ.get("TERVOX_E2E_PLATFORMS", "posix").split(",")
WINDOWS = "windows" in PLATFORMS
EMULATED = bool(os.environ.get("TERVOX_E2E_EMULATED"))
LINE_END = b"\r\n" if WINDOWS else b"\n"
PROMPT = re.compile(rb"Press any key to continue.*")
BANNER = b"/**/Tervox /**/"
DONE = re.compile(rb"Done! Time: \d+ms")

# A small library and its symbol file, worked out by hand: a CR LF and a bare LF both end a line,
# blank, '+' and ';' lines and marked entries are dropped, high bytes pass unchanged, and the
# input ends at 0x1A. Every name and address is one an assembler takes, and no line holds a lone
# CR, so a run gives no warning (cases_warnings.py has the lone CRs).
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
    b"0018: FFFFFFFF 01000000 ;006: int RamValue(int X)\r\n"
    b"001C: FFFFFFFF 02000000 ;007: int Na\xefve(char c\x00)\r\n"
    b"0020: FFFFFFFF 04000000 ;008: int Last(void)\x1a\r\n"
    b"0024: FFFFFFFF 08000000 ;009: int After(void)\r\n"
)
SYMBOLS = (
    b"Sample=0x12345678\r\n"
    b"Handler=0x12345678\r\n"
    b"Lower=0x1234567e\r\n"
    b"Gap=0x1234567A\r\n"
    b"Buffer=0x1234567C\r\n"
    b"RamValue=0x00000000\r\n"
    b"Na\xefve=0x00000002\r\n"
    b"Last=0x00000004\r\n"
)

CASES = {}


def skipped(reason):
    """Says why the case cannot run here, on its output and in the note the suite's list of
    skipped cases reads (TERVOX_SKIP_NOTE), and gives the status CTest counts as a skip."""
    print(f"skipped: {reason}")
    note = os.environ.get("TERVOX_SKIP_NOTE")
    if note:
        Path(note).parent.mkdir(parents=True, exist_ok=True)
        Path(note).write_text(reason + "\n", encoding="utf-8")
    return SKIP


def forget_skip():
    """A case that runs leaves no note of an earlier skip."""
    note = os.environ.get("TERVOX_SKIP_NOTE")
    if note:
        Path(note).unlink(missing_ok=True)


def case(posix_only=False, windows_only=False, platform=None):
    """Registers a case; one that is about a platform's own behaviour runs only where the tool
    was built for that platform: POSIX's (links, devices, terminals, resource limits), Windows'
    (its console, drives, sharing), or another that the build names."""
    needed = platform or ("posix" if posix_only else "windows" if windows_only else None)

    def register(function):
        CASES[function.__name__] = (function, needed)
        return function

    return register


def tool_command():
    words = sys.argv[sys.argv.index("--") + 1:]
    # Each case runs in a directory of its own, so a relative path to the tool must not break.
    return [str(Path(word).resolve()) if Path(word).is_file() else word for word in words]


def wine_prefix():
    """The wine prefix the tool runs in: the runner's own (cmake/wine_run.sh), which is
    WINEPREFIX where that is set."""
    return Path(subprocess.run([tool_command()[0], "--prefix"], capture_output=True, text=True,
                               check=True).stdout.strip())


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


def first_call_on_the_symbol_file(directory, calls, older=None):
    """The first of the run's calls of the class `calls` that concern lib.asm and are made on its
    descriptor rather than its name, the writer's own look at the file it opened: the system
    call's name, and its number among that call's calls on lib.asm, as strace's `when=` counts
    them (each call apart: glibc 2.39 and later look at a descriptor with fstat, not with the
    newfstatat it uses for a name). `older` is what lib.asm holds before the run, if it is
    there."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    if older is not None:
        (directory / "lib.asm").write_bytes(older)
    traced(directory, ["lib.vkp"], *symbol_file_calls(directory), "-e", f"trace={calls}",
           "-o", "calls.txt")
    lines = [line.split(maxsplit=1)[1] for line in (directory / "calls.txt").read_text().splitlines()
             if "+++" not in line]
    (directory / "calls.txt").unlink()
    (directory / "lib.asm").unlink()
    first = next(i for i, line in enumerate(lines) if re.match(r"\w+\(\d+,", line))
    call = lines[first].split("(", 1)[0]
    return call, sum(1 for line in lines[:first + 1] if line.startswith(call + "("))


def symbol_file_calls(directory):
    """strace's options for the calls on lib.asm: by its name, as the run names it, and by the
    descriptor it opened; where lib.asm is there already, strace finds both from the one name
    and says so, unasked, if given two."""
    if (directory / "lib.asm").exists():
        return ["-P", str(directory.resolve() / "lib.asm")]
    return symbol_file_filter(directory)


def no_core_dump():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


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


def absolute(path):
    """The path as a user's drop passes it: absolute, in the host's own form."""
    return "Z:" + str(path).replace("/", "\\") if WINDOWS else str(path)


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


# What the cases and the programs they start need of the caller's environment: where programs
# are, a home and a temporary folder, wine's and qemu-user's settings, the sanitizers' options
# and the harness's own. Anything else the developer's shell holds (a locale, a variable some
# library reads) would make a case pass or fail on one machine alone.
KEPT_VARIABLES = re.compile(
    r"PATH|HOME|TMPDIR|WINE\w*|QEMU_\w+|[AUL]SAN_OPTIONS|TERVOX_E2E_\w+|TERVOX_SKIP_NOTE")


def clean_environment():
    for name in list(os.environ):
        if not KEPT_VARIABLES.fullmatch(name):
            del os.environ[name]


def main():
    clean_environment()
    if sys.argv[1:] == ["--list"]:
        print(";".join(CASES))
        return 0
    function, needed = CASES[sys.argv[1]]
    forget_skip()
    if needed is not None and needed not in PLATFORMS:
        what = {"posix": "POSIX links, devices, terminals or resource limits",
                "windows": "what Windows alone does (its console, drives, sharing)"}
        return skipped(f"this case needs {what.get(needed, f'what {needed} alone does')}, and "
                       f"the tool is built for {','.join(PLATFORMS)}")
    with tempfile.TemporaryDirectory(prefix=f"tervox-{sys.argv[1]}-") as directory:
        try:
            function(Path(directory))
        except AssertionError as failure:
            print(f"FAILED: {failure}")
            return 1
    print("passed")
    return 0
