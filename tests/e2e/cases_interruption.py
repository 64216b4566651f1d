"""Interruption and clean-up: signals, limits and a guard that cannot be set up leave no symbol
file that looks whole."""

import ctypes
import fcntl
import os
import pty
import re
import resource
import select
import shutil
import signal
import subprocess
import termios
import time
from pathlib import Path

from harness import (EMULATED, LIBRARY, SYMBOLS, case, count_calls, cut, expect, expect_console,
                     expect_files, failure_lines, finish, first_call_on_the_symbol_file, no_core_dump,
                     read_terminal_rest, read_terminal_until, reason, start_traced, strace_command,
                     success_lines, symbol_file_calls, tool_command, tool_under_strace, traced,
                     traced_environment, wait_until_held_open, without_emulator_notes)


# Every signal that would end the run: it still ends by that signal, and removes what it wrote.
INTERRUPTIONS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                 signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU]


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


@case(platform="linux")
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
def signals_at_the_pause_act_as_usual(directory):
    """Once the symbol file is written, or has failed, nothing is left to clean up: at the
    pause a request to terminate or a broken pipe ends the run as it would any program, and a
    finished symbol file stays."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    for interruption in [signal.SIGTERM, signal.SIGPIPE]:
        for outcome in ["written", "failed"]:
            if outcome == "failed":
                (directory / "lib.asm").symlink_to("/dev/full")
            controller, terminal = pty.openpty()
            try:
                process = subprocess.Popen(tool_command() + ["lib.vkp"], cwd=directory,
                                           stdin=terminal, stdout=terminal,
                                           stderr=subprocess.PIPE, preexec_fn=no_core_dump)
                read_terminal_until(controller, b"Press any key to continue", process)
                process.send_signal(interruption)
                returncode = process.wait(timeout=30)
            finally:
                os.close(controller)
                os.close(terminal)
            expect(returncode == -interruption,
                   f"{interruption.name} at the pause after the file was {outcome}: the run "
                   f"ended with {returncode}")
            if outcome == "written":
                expect_files(directory, {"lib.vkp": LIBRARY, "lib.asm": SYMBOLS})
            (directory / "lib.asm").unlink()


@case(posix_only=True)
def signal_the_caller_ignores_ends_nothing(directory):
    """A hangup that the caller ignores, as nohup does, changes nothing even while the symbol
    file is written: the run goes on to a whole symbol file."""
    line = b"0000: FFFFFFFF 78563412 ;000: int Sample(void)\r\n"
    library = line * 1_000_000
    (directory / "lib.vkp").write_bytes(library)
    symbols = directory / "lib.asm"
    process = subprocess.Popen(tool_command() + ["lib.vkp"], cwd=directory,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE,
                               preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
    deadline = time.monotonic() + 60
    while not (symbols.exists() and symbols.stat().st_size > 0):
        expect(process.poll() is None and time.monotonic() < deadline,
               f"the run ended before its symbol file had content, with {process.returncode}")
        time.sleep(0.001)
    process.send_signal(signal.SIGHUP)
    expect_console(finish(process), success_lines(len(library) // 1024), 0)
    expect(symbols.stat().st_size == len(b"Sample=0x12345678\r\n") * 1_000_000,
           f"the symbol file holds {symbols.stat().st_size} bytes")


@case(posix_only=True)
def processor_limit_set_as_the_shell_sets_it_leaves_no_symbol_file(directory):
    """`ulimit -t 2` and `prlimit --cpu=2` set the soft limit equal to the hard one, at which the
    kernel kills the run outright: the run lowers the soft limit by a second at its start, so
    that SIGXCPU comes first and its clean-up leaves no symbol file."""
    library = b"A B 78563412 ;int a(void)\r\n" * 6_000_000
    (directory / "lib.vkp").write_bytes(library)

    def limit_processor_time():
        no_core_dump()
        resource.setrlimit(resource.RLIMIT_CPU, (2, 2))

    process = subprocess.run(tool_command() + ["lib.vkp"], cwd=directory,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                             preexec_fn=limit_processor_time, check=False)
    expect(process.returncode == -signal.SIGXCPU,
           f"the run ended with {process.returncode}, not by SIGXCPU: {cut(process.stdout)}")
    expect_files(directory, {"lib.vkp": None})


@case(posix_only=True)
def processor_limit_of_one_second_leaves_no_symbol_file(directory):
    """A hard limit of a single second leaves no second to lower the soft one by: a timer on
    the run's processor time sends SIGXCPU half a second before the kernel would kill the
    run, so that its clean-up leaves no symbol file there too."""
    library = b"A B 78563412 ;int a(void)\r\n" * 6_000_000
    (directory / "lib.vkp").write_bytes(library)

    def limit_processor_time():
        no_core_dump()
        resource.setrlimit(resource.RLIMIT_CPU, (1, 1))

    process = subprocess.run(tool_command() + ["lib.vkp"], cwd=directory,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                             preexec_fn=limit_processor_time, check=False)
    expect(process.returncode == -signal.SIGXCPU,
           f"the run ended with {process.returncode}, not by SIGXCPU: {cut(process.stdout)}")
    expect_files(directory, {"lib.vkp": None})


# A library whose symbol file takes a second or more to write: one short line an entry, each
# symbol line a write of its own.
SHORT_ENTRY = b"A B 78563412 ;int a(void)\r\n"
SHORT_SYMBOL = b"a=0x12345678\r\n"
SHORT_ENTRIES = 2_000_000


def wait_for_symbol_bytes(symbols, size, process):
    """Waits until the symbol file holds `size` bytes or more, or the run has ended."""
    deadline = time.monotonic() + 120
    while process.poll() is None:
        try:
            if symbols.stat().st_size >= size:
                return
        except FileNotFoundError:
            pass
        expect(time.monotonic() < deadline, f"the symbol file never held {size} bytes")
        time.sleep(0.0005)


def run_started(directory, command, **options):
    return subprocess.Popen(command, cwd=directory, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            preexec_fn=no_core_dump, **options)


def under_timeout(*options):
    """`timeout` running the tool, made to expire at once: the alarm it sets is what it gets,
    and it then sends its signal to the tool and to its whole process group, then SIGCONT."""
    def interrupt(directory, symbols, size):
        process = run_started(directory, ["timeout", *options, "600"] + tool_command() +
                              ["lib.vkp"])
        wait_for_symbol_bytes(symbols, size, process)
        process.send_signal(signal.SIGALRM)
        return process.wait(timeout=120), {124}
    interrupt.__name__ = " ".join(["timeout", *options])
    return interrupt


def signals_back_to_back(*signals):
    def interrupt(directory, symbols, size):
        process = run_started(directory, tool_command() + ["lib.vkp"])
        wait_for_symbol_bytes(symbols, size, process)
        for sent in signals:
            os.kill(process.pid, sent)
        # Pending together, the lowest-numbered comes first: any of them may end the run.
        return process.wait(timeout=120), {-sent for sent in signals}
    interrupt.__name__ = " then ".join(sent.name for sent in signals)
    return interrupt


def shell_kills_its_group(directory, symbols, size):
    """A script that ends its jobs with `kill -TERM 0`: the shell and the tool, its background
    job, both get the signal. The tool, orphaned, comes back to this process to be reaped."""
    libc = ctypes.CDLL(None, use_errno=True)
    pr_set_child_subreaper = 36
    expect(libc.prctl(pr_set_child_subreaper, 1, 0, 0, 0) == 0, "no subreaper here")
    script = '"$@" lib.vkp </dev/null >/dev/null 2>&1 & echo $!; read go; kill -TERM 0'
    shell = subprocess.Popen(["bash", "-c", script, "bash"] + tool_command(), cwd=directory,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             start_new_session=True, preexec_fn=no_core_dump)
    pid = int(shell.stdout.readline())
    deadline = time.monotonic() + 120
    # Until it has ended, and the shell, still waiting to go on, has not reaped it.
    while Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] != "Z":
        if symbols.exists() and symbols.stat().st_size >= size:
            break
        expect(time.monotonic() < deadline, f"the symbol file never held {size} bytes")
        time.sleep(0.0005)
    shell.stdin.write(b"go\n")
    shell.stdin.flush()
    shell.wait(timeout=120)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), {-signal.SIGTERM}


def terminal_run(directory, command, env=None):
    """The command at a terminal of its own, standard error included; gives it and the
    terminal's controlling side."""
    controller, terminal = pty.openpty()
    try:
        process = subprocess.Popen(command, cwd=directory, stdin=terminal, stdout=terminal,
                                   stderr=terminal, start_new_session=True,
                                   env=env,
                                   preexec_fn=lambda: (no_core_dump(),
                                                       fcntl.ioctl(0, termios.TIOCSCTTY, 0)))
    finally:
        os.close(terminal)
    return process, controller


def ctrl_c_twice_on_a_terminal(directory, symbols, size):
    """Ctrl-C pressed twice at the terminal the run has as its own: the terminal sends SIGINT
    to its foreground process group for each."""
    process, controller = terminal_run(directory, tool_command() + ["lib.vkp"])
    try:
        wait_for_symbol_bytes(symbols, size, process)
        os.write(controller, b"\x03\x03")
        # Read on, so that a run that finished first sees its key at the pause.
        deadline = time.monotonic() + 120
        while process.poll() is None and time.monotonic() < deadline:
            read_terminal_rest(controller)
        return process.wait(timeout=1), {-signal.SIGINT}
    finally:
        os.close(controller)


@case(posix_only=True)
def every_interruption_sent_in_practice_leaves_no_symbol_file(directory):
    """The interruptions that programs and people really send while a symbol file is being
    written: `timeout` (which signals the tool, then its whole group), a signal sent twice at
    once, a shell's `kill -TERM 0`, a supervisor's SIGTERM then SIGCONT, Ctrl-C twice at a
    terminal. Each, at several points of the writing, leaves no symbol file, or the whole one
    where the run finished first; a second signal that comes while the first is being handled
    must not end the run before its clean-up."""
    library = SHORT_ENTRY * SHORT_ENTRIES
    whole = SHORT_SYMBOL * SHORT_ENTRIES
    (directory / "lib.vkp").write_bytes(library)
    symbols = directory / "lib.asm"
    senders = [under_timeout(), under_timeout("-s", "INT"), under_timeout("-k", "5"),
               signals_back_to_back(signal.SIGTERM, signal.SIGTERM),
               signals_back_to_back(signal.SIGTERM, signal.SIGCONT),
               signals_back_to_back(signal.SIGINT, signal.SIGTERM, signal.SIGHUP),
               shell_kills_its_group, ctrl_c_twice_on_a_terminal]
    for interrupt in senders:
        for point in (1, len(whole) // 3, len(whole) * 2 // 3):
            what = f"{interrupt.__name__} once the symbol file held {point} bytes"
            status, interrupted = interrupt(directory, symbols, point)
            finished = symbols.exists() and symbols.stat().st_size == len(whole)
            if finished and symbols.read_bytes() == whole:
                symbols.unlink()
                continue
            expect(status in interrupted, f"{what}: the run ended with {status}, expected one of "
                   f"{sorted(interrupted)}")
            left = symbols.stat().st_size if symbols.exists() else None
            expect(left is None, f"{what}: {left} bytes of the symbol file are left")
            expect_files(directory, {"lib.vkp": None})


def wait_until_catching(process, pid, caught, timeout=60):
    """Waits until the run handles the signal itself: its guard is in place. Under qemu-user
    the emulator catches every signal from its start."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        status = Path(f"/proc/{pid}/status").read_text()
        mask = int(next(line for line in status.splitlines() if line.startswith("SigCgt:"))
                   .split()[1], 16)
        if mask & (1 << (caught - 1)):
            return
        expect(process.poll() is None, f"the run ended with {process.returncode} first")
        time.sleep(0.001)
    raise AssertionError(f"the run did not catch {caught.name} within {timeout} s")


def terminal_rest(controller, process, timeout=120):
    """What the terminal shows until the run ends; a run still going after `timeout` seconds,
    waiting at its prompt say, fails the case rather than hanging it."""
    shown = b""
    deadline = time.monotonic() + timeout
    while True:
        if time.monotonic() > deadline:
            process.kill()
            raise AssertionError(f"the run did not end; the terminal shows {cut(shown)}")
        try:
            ready = select.select([controller], [], [], 0.05)[0]
            chunk = os.read(controller, 4096) if ready else b""
        except OSError:
            break
        if not chunk and process.poll() is not None:
            break
        shown += chunk
    process.wait(timeout=60)
    return shown


@case(posix_only=True)
def interruption_at_a_terminal_says_what_it_left(directory):
    """Ctrl-C at a terminal while the symbol file is written: the progress line is blanked and
    one line says that no partial symbol file is left. Interrupted before an older symbol file
    was emptied, the line says that it is as it was. Away from a terminal nothing is said."""
    blank = b"\r" + b" " * 40 + b"\r"
    # Three times the usual library, so that Ctrl-C comes well before the writing ends.
    library = SHORT_ENTRY * (3 * SHORT_ENTRIES)
    (directory / "lib.vkp").write_bytes(library)
    process, controller = terminal_run(directory, tool_command() + ["lib.vkp"])
    try:
        shown = read_terminal_until(controller, b"tervox: writing the symbol file: ", process)
        os.write(controller, b"\x03")
        shown += terminal_rest(controller, process)
    finally:
        os.close(controller)
    expect(process.returncode == -signal.SIGINT, f"the run ended with {process.returncode}")
    after = shown[shown.rindex(b"tervox: writing the symbol file: "):]
    expect(re.fullmatch(rb"tervox: writing the symbol file: \d+%(\^C)?" + re.escape(blank) +
                        rb"tervox: interrupted: no partial symbol file is left\r\n", after),
           f"the terminal ends with {cut(after)}")
    expect_files(directory, {"lib.vkp": library})

    # Under qemu-user the emulator catches every signal from its start, so nothing tells when
    # the run's own guard is in place.
    if EMULATED:
        print("the run held before emptying an older file: not tried under qemu-user")
    else:
        old = b"an older symbol file\r\n"
        look, first_look = first_call_on_the_symbol_file(directory, "%fstat,%stat", old)
        (directory / "lib.asm").write_bytes(old)
        # The writer's first look at the file it opened, with the guard in place, waits.
        process, controller = terminal_run(directory, strace_command(
            ["lib.vkp"], *symbol_file_calls(directory), "-e", "trace=%fstat,%stat",
            "-e", f"inject={look}:delay_exit=30000000:when={first_look}"), traced_environment())
        try:
            pid = tool_under_strace(process)
            wait_until_catching(process, pid, signal.SIGINT)
            os.kill(pid, signal.SIGINT)
            shown = terminal_rest(controller, process)
        finally:
            os.close(controller)
        expect(shown.endswith(blank + b"tervox: interrupted before writing: the symbol file is as it "
                              b"was\r\n"), f"the terminal shows {cut(shown)}")
        expect_files(directory, {"lib.vkp": LIBRARY, "lib.asm": old})

    # Standard error a pipe: the run says nothing of it.
    (directory / "lib.asm").unlink(missing_ok=True)
    (directory / "lib.vkp").write_bytes(library)
    process = subprocess.Popen(tool_command() + ["lib.vkp"], cwd=directory,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, preexec_fn=no_core_dump)
    wait_for_symbol_bytes(directory / "lib.asm", 1, process)
    process.send_signal(signal.SIGINT)
    result = finish(process)
    expect(result.returncode == -signal.SIGINT and not without_emulator_notes(result.stderr),
           f"the run ended with {result.returncode}, saying {cut(result.stderr)}")
    expect_files(directory, {"lib.vkp": library})
