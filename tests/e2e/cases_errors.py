"""Errors and refusals: every failure gives its message, the system's reason and the files it
promises."""

import os
import re
import resource
import shutil
import subprocess
import sys
import time
from pathlib import Path

from harness import (BANNER, EMULATED, LIBRARY, SYMBOLS, WINDOWS, case, cut, expect, expect_console,
                     expect_files, failure_lines, finish, first_call_on_the_symbol_file, reason,
                     run_tool, skipped, start_traced, success_lines, symbol_file_filter,
                     tool_command, tool_under_strace, traced, wine_prefix)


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
    # An empty argument, as a script's unset variable in quotes gives.
    expect_console(run_tool(directory, [""]), [b"Error opening file ''"], 1,
                   b"tervox: '': the library's name is empty")
    expect_files(directory, {})


@case()
def directory_as_library_exits_1(directory):
    (directory / "lib.vkp").mkdir()
    expect_console(run_tool(directory, ["lib.vkp"]), [b"Error opening file lib.vkp"], 1,
                   b"tervox: lib.vkp: is a folder, not a library file")
    expect_files(directory, {})


@case()
def symbol_file_would_overwrite_library(directory):
    """A library named like its own symbol file (on Windows, in any letter case): refused, with
    the rename that mends it."""
    for name in [b"lib.asm"] + ([b"LIB.ASM"] if WINDOWS else []):
        (directory / name.decode()).write_bytes(LIBRARY)
        expect_console(run_tool(directory, [name]),
                       [b"Error: symbol file would overwrite library file " + name], 1,
                       b"tervox: " + name + b": its symbol file would take its own name; rename "
                       b"the library so that its name does not end in .asm")
        expect_files(directory, {name.decode(): LIBRARY})
        (directory / name.decode()).unlink()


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
    # Through a link, the file the link leads to is the one written, and the one removed.
    (directory / "real.asm").write_bytes(b"Old=0x00000000\r\n")
    (directory / "lib.asm").symlink_to("real.asm")
    expect_console(run_tool(directory, ["lib.vkp"], preexec_fn=limit_file_size),
                   failure_lines(len(library) // 1024, b"Error writing file lib.asm"), 1,
                   reason(b"lib.asm", b"File too large"))
    expect_files(directory, {"lib.vkp": library, "lib.asm": None})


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


def read_position(pid, path):
    """How far the run has read the file at `path`, or None while it has no such file open."""
    target = str(path.resolve())
    for descriptor in Path(f"/proc/{pid}/fd").iterdir():
        try:
            if os.readlink(descriptor) == target:
                fields = Path(f"/proc/{pid}/fdinfo/{descriptor.name}").read_text().split()
                return int(fields[fields.index("pos:") + 1])
        except (FileNotFoundError, ValueError):
            pass  # closed meanwhile
    return None


def truncate_library(path):
    os.truncate(path, 2**20)
    return os.path.getsize(path)


def append_to_library(path):
    with open(path, "ab") as library:
        library.write(b"A B 78563412 ;int more(void)\r\n" * 40_000)
    return os.path.getsize(path)


def overwrite_library_in_place(path):
    """Another library of the same size written over it, its own time kept, as `cp -p` or an
    in-place sync writes one."""
    size = os.path.getsize(path)
    with open(path, "r+b") as library:
        library.write(b"A B 78563412 ;int other(void)\r\n"[:32] * (size // 32))
    os.utime(path, (time.time() - 3600, time.time() - 3600))
    return size


def rename_another_library_over_it(path):
    """The run reads on what it opened, but the name now leads to another library."""
    (path.parent / "new.vkp").write_bytes(b"A B 78563412 ;int other(void)\r\n" * 10)
    os.rename(path.parent / "new.vkp", path)
    return None


def remove_library(path):
    path.unlink()
    return None


@case(posix_only=True)
def library_that_changes_while_it_is_read_is_refused(directory):
    """A library truncated, appended to, or written over in place while the run reads it: the
    entries are a mix of two versions, so the run fails with a read error, names both sizes,
    and writes no symbol file. Replaced by a rename, or removed, the library read is no longer
    the one its name gives: the run fails so too."""
    entry = b"A B 78563412 ;int a(void)\r\n"
    library = entry * (3 * 2**20 // len(entry))
    for change in (truncate_library, append_to_library, overwrite_library_in_place,
                   rename_another_library_over_it, remove_library):
        (directory / "lib.vkp").write_bytes(library)
        # The second read of the library waits a second before it starts.
        process = start_traced(directory, ["lib.vkp"], "-P", str((directory / "lib.vkp").resolve()),
                               "-e", "inject=read:delay_enter=1000000:when=2")
        pid = tool_under_strace(process)
        deadline = time.monotonic() + 60
        while (read_position(pid, directory / "lib.vkp") or 0) < 2**20:
            expect(process.poll() is None and time.monotonic() < deadline,
                   f"{change.__name__}: the run read no first block")
            time.sleep(0.001)
        size_once_read = change(directory / "lib.vkp")
        result = finish(process)
        what = f"{change.__name__}: "
        try:
            if size_once_read is None:
                expect_console(result, failure_lines(len(library) // 1024,
                                                     b"Error reading file lib.vkp"), 1,
                               b"tervox: lib.vkp: the library was replaced or removed while it was "
                               b"read; convert it again once nothing is writing to it")
                expect_files(directory, {} if change is remove_library else {"lib.vkp": None})
                continue
            expect_console(result, failure_lines(len(library) // 1024,
                                                 b"Error reading file lib.vkp"), 1,
                           b"tervox: lib.vkp: the library changed while it was read (%d bytes "
                           b"when the run began, %d once read); convert it again once nothing "
                           b"is writing to it" % (len(library), size_once_read))
            expect_files(directory, {"lib.vkp": None})
        except AssertionError as failure:
            raise AssertionError(what + str(failure)) from None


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


@case(posix_only=True)
def partial_symbol_file_left_behind_is_named(directory):
    """A write fails, and the clean-up cannot finish either: the file can be neither emptied
    nor removed, or the system cannot even say what it is. The run fails as always, and says
    that a partial symbol file is left, and why, since it would pass for a finished one."""
    look, first_look = first_call_on_the_symbol_file(directory, "%fstat,%stat")
    # The failures of the clean-up after the third write has failed (the first ftruncate
    # empties the new file before any write).
    rows = [
        ("emptying and removing fail", ["-e", "inject=ftruncate:error=EIO:when=2",
                                        "-e", "inject=unlink,unlinkat:error=EACCES"]),
        ("the look at the file fails", ["-e", "trace=%fstat,%stat,write",
                                        "-e", f"inject={look}:error=EIO:when={first_look + 2}"]),
    ]
    for what, clean_up in rows:
        (directory / "lib.asm").unlink(missing_ok=True)
        result = traced(directory, ["lib.vkp"], *symbol_file_filter(directory),
                        "-e", "inject=write:error=EIO:when=3", *clean_up)
        try:
            expect_console(result, failure_lines(0, b"Error writing file lib.asm"), 1,
                           b"tervox: lib.asm: Input/output error\n"
                           b"tervox: lib.asm: a partial symbol file is left: Input/output error")
            expect(SYMBOLS.startswith((directory / "lib.asm").read_bytes()),
                   f"lib.asm holds {cut((directory / 'lib.asm').read_bytes())}")
        except (AssertionError, FileNotFoundError) as failure:
            raise AssertionError(f"{what}: {failure}") from None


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
def unreadable_library_reports_read_error(directory):
    # /proc/self/mem opens, but reading its first page fails.
    expect_console(run_tool(directory, ["/proc/self/mem"]),
                   failure_lines(0, b"Error reading file /proc/self/mem"), 1,
                   reason(b"/proc/self/mem", b"Input/output error"))
    expect_files(directory, {})


@case(posix_only=True)
def out_of_memory_reports_error(directory):
    if os.environ.get("TERVOX_E2E_NO_ADDRESS_LIMIT"):
        sys.exit(skipped("an address-space limit cannot be set under this build"))
    if EMULATED:
        sys.exit(skipped("qemu-user needs more than the limit for its own translation buffer"))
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


@case(posix_only=True)
def symbol_path_in_a_link_loop_names_the_loop(directory):
    """A symbol path that is a link loop cannot be written: the run says so, with the system's
    reason, and does not blame the library."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    (directory / "lib.asm").symlink_to("lib.asm")
    expect_console(run_tool(directory, ["lib.vkp"]),
                   failure_lines(0, b"Error writing file lib.asm"), 1,
                   reason(b"lib.asm", b"Too many levels of symbolic links"))
    expect_files(directory, {"lib.vkp": LIBRARY, "lib.asm": None})


@case(posix_only=True)
def each_refusal_names_its_cause(directory):
    """A run that cannot write says what stands in the way, and blames the library only when
    the symbol file is the library; nothing is written, and what was there stays."""
    look, first_look = first_call_on_the_symbol_file(directory, "%fstat,%stat")
    # What is put at the symbol path, the tool's arguments or tracing, the console lines, the
    # reason on standard error, and the files afterwards.
    rows = [
        ("a link loop", lambda: (directory / "lib.asm").symlink_to("lib.asm"), [],
         failure_lines(0, b"Error writing file lib.asm"),
         b"tervox: lib.asm: Too many levels of symbolic links", {"lib.asm": None}),
        ("a dangling link", lambda: (directory / "lib.asm").symlink_to("nowhere.asm"), [],
         failure_lines(0, b"Error writing file lib.asm"),
         b"tervox: lib.asm: is a link to a file that does not exist; remove the link, or make "
         b"the file it names", {"lib.asm": None}),
        ("the writer's look at the file it opened fails", lambda: None,
         ["-e", "trace=%fstat,%stat", "-e", f"inject={look}:error=EIO:when={first_look}"],
         failure_lines(0, b"Error writing file lib.asm"),
         b"tervox: lib.asm: Input/output error", {}),
        ("a link to the library", lambda: (directory / "lib.asm").symlink_to("lib.vkp"), [],
         [b"Error: symbol file would overwrite library file lib.vkp"], None, {"lib.asm": None}),
    ]
    for what, set_up, tracing, lines, error_line, files in rows:
        for leftover in directory.iterdir():
            leftover.unlink()
        (directory / "lib.vkp").write_bytes(LIBRARY)
        set_up()
        if tracing:
            result = traced(directory, ["lib.vkp"], *symbol_file_filter(directory), *tracing)
        else:
            result = run_tool(directory, ["lib.vkp"])
        try:
            expect_console(result, lines, 1, error_line)
            expect_files(directory, {"lib.vkp": LIBRARY, **files})
        except AssertionError as failure:
            raise AssertionError(f"{what}: {failure}") from None
        expect(not (directory / "nowhere.asm").exists(), f"{what}: the link was followed")


@case(windows_only=True)
def windows_refusals_name_their_cause(directory):
    """On Windows, a library named like a device (NUL, AUX), whose name and whose symbol file's
    name open the device, is refused as such, and a folder given as the library is named a
    folder."""
    for name in [b"nul.vkp", b"aux.vkp", b"NUL", b"Com1.tar.vkp", b"nul:", b"NUL:.vkp", b"con:",
                 b"aux .vkp"]:
        expect_console(run_tool(directory, [name]), [b"Error opening file " + name], 1,
                       b"tervox: " + name + b": is the name of a device on Windows, not of a "
                       b"file; rename the library")
    # Names that only look like a device's: a file like any.
    for name, symbols in [(".vkp", ".asm"), ("COMA.vkp", "COMA.asm"), ("COM0.vkp", "COM0.asm"),
                          ("nul_.vkp", "nul_.asm"), ("LPT10.vkp", "LPT10.asm")]:
        (directory / name).write_bytes(LIBRARY)
        expect_console(run_tool(directory, [name]), success_lines(0), 0)
        expect_files(directory, {name: LIBRARY, symbols: SYMBOLS})
        (directory / name).unlink()
        (directory / symbols).unlink()
    (directory / "lib.vkp").mkdir()
    expect_console(run_tool(directory, ["lib.vkp"]), [b"Error opening file lib.vkp"], 1,
                   b"tervox: lib.vkp: is a folder, not a library file")


OLD_SYMBOLS = b"Old=0x00000000\r\n" * 30  # 450 bytes, longer than the new symbol file


@case(posix_only=True)
def system_call_failures_fail_closed_or_are_retried(directory):
    """What the system says when a call is made, as strace makes it say it: an interrupted read
    or write is made again, and the run converts; any other failure ends the run with its
    message and the system's reason, and leaves an older symbol file as it was or none that the
    run made. The symbol path's name made absolute is only a help: without it the run goes on."""
    library_calls = ["-P", str(directory.resolve() / "lib.vkp")]
    new_file = symbol_file_filter(directory)
    old_file = ["-P", str(directory.resolve() / "lib.asm")]
    look, first_look = first_call_on_the_symbol_file(directory, "%fstat,%stat", OLD_SYMBOLS)
    write_error = failure_lines(0, b"Error writing file lib.asm")
    eio = b"tervox: lib.asm: Input/output error"
    # The tracing, whether an older symbol file is there first, and the status, console lines,
    # standard error and symbol file the run gives.
    rows = [
        ("a read of the library interrupted",
         library_calls + ["-e", "trace=read", "-e", "inject=read:error=EINTR:when=1"], False,
         0, success_lines(0), None, SYMBOLS),
        ("a write of the symbol file interrupted",
         new_file + ["-e", "trace=write", "-e", "inject=write:error=EINTR:when=1"], False,
         0, success_lines(0), None, SYMBOLS),
        # An older symbol file is there, so its name is made absolute, and that fails.
        ("the working folder cannot be named",
         ["-e", "trace=getcwd", "-e", "inject=getcwd:error=EACCES"], True,
         0, success_lines(0), None, SYMBOLS),
        ("closing the symbol file fails",
         new_file + ["-e", "trace=close", "-e", "inject=close:error=EIO:when=1"],
         False, 1, write_error, eio, None),
        # Under qemu-user the first such call is the emulator's own.
        *([] if EMULATED else [
            ("the guard against interruptions cannot be set up",
             ["-e", "trace=rt_sigprocmask", "-e", "inject=rt_sigprocmask:error=EIO:when=1"], True,
             1, write_error, eio, OLD_SYMBOLS)]),
        ("the writer's look at the older symbol file fails",
         old_file + ["-e", "trace=%fstat,%stat",
                     "-e", f"inject={look}:error=EIO:when={first_look}"],
         True, 1, write_error, eio, OLD_SYMBOLS),
        ("the next look at the older symbol file fails, before it is emptied",
         old_file + ["-e", "trace=%fstat,%stat",
                     "-e", f"inject={look}:error=EIO:when={first_look + 1}"],
         True, 1, write_error, eio, OLD_SYMBOLS),
    ]
    for what, tracing, older, status, lines, error_line, symbols in rows:
        for leftover in directory.iterdir():
            leftover.unlink()
        (directory / "lib.vkp").write_bytes(LIBRARY)
        if older:
            (directory / "lib.asm").write_bytes(OLD_SYMBOLS)
        try:
            expect_console(traced(directory, ["lib.vkp"], *tracing), lines, status, error_line)
            expect_files(directory, {"lib.vkp": LIBRARY,
                                     **({} if symbols is None else {"lib.asm": symbols})})
        except AssertionError as failure:
            raise AssertionError(f"{what}: {failure}") from None


@case(windows_only=True)
def symbol_file_another_program_holds_is_left_to_it(directory):
    """Another program (an editor, an assembler) holds the symbol file open and shares it with
    no one: the run fails with the system's reason, and that program's file and the library
    are as they were."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    holder = subprocess.Popen(tool_command()[:-1] + [os.environ["TERVOX_E2E_HOLD_FILE"], "lib.asm",
                                                     "held by another program", "held",
                                                     "release"],
                              cwd=directory, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 120
        while not (directory / "held").exists():
            expect(holder.poll() is None and time.monotonic() < deadline,
                   f"the holding program did not start, with {holder.returncode}")
            time.sleep(0.05)
        expect_console(run_tool(directory, ["lib.vkp"]),
                       failure_lines(0, b"Error writing file lib.asm"), 1, reason(b"lib.asm"))
    finally:
        (directory / "release").write_bytes(b"")
        holder.wait(timeout=120)
    expect_files(directory, {"lib.vkp": LIBRARY, "lib.asm": b"held by another program",
                             "held": b"", "release": b""})


@case(windows_only=True)
def read_only_symbol_file_is_left_as_it_is(directory):
    """The older symbol file has the read-only attribute: the run fails with the system's reason,
    and the file keeps its symbols and its attribute. Wine gives a file that Linux lets nobody
    write the read-only attribute; root may write it all the same, so as root the run goes
    through a wine server of its own without that right, over a prefix of hard links to the
    suite's own (the registry copied, since the server rewrites it)."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    symbols = directory / "lib.asm"
    symbols.write_bytes(OLD_SYMBOLS)
    symbols.chmod(0o444)
    command, environment = tool_command(), dict(os.environ)
    private_server = os.geteuid() == 0
    if private_server:
        prefix = directory / "prefix"
        shared = wine_prefix()
        subprocess.run(["cp", "-al", str(shared), str(prefix)], check=True)
        for registry in prefix.glob("*.reg"):
            registry.unlink()
            shutil.copy2(shared / registry.name, registry)
        environment["WINEPREFIX"] = str(prefix)
        command = ["setpriv", "--bounding-set=-dac_override,-dac_read_search"] + command
    try:
        result = subprocess.run(command + ["lib.vkp"], cwd=directory, env=environment,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                                check=False)
    finally:
        if private_server:
            subprocess.run(["wineserver", "-k"], env=environment, check=False)
    expect_console(result, failure_lines(0, b"Error writing file lib.asm"), 1, reason(b"lib.asm"))
    expect(symbols.read_bytes() == OLD_SYMBOLS, f"lib.asm holds {cut(symbols.read_bytes())}")
    expect(symbols.stat().st_mode & 0o222 == 0, "lib.asm is no longer read-only")


@case(windows_only=True)
def full_drive_reports_write_error(directory):
    """A drive with no room left: the run fails with the system's reason and leaves nothing
    behind on the drive. The drive is a small file system of its own, mapped to a letter."""
    drive = directory / "drive"
    drive.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(drive)],
                      capture_output=True, check=False).returncode != 0:
        sys.exit(skipped("a small file system cannot be mounted here (it needs root)"))
    letter = wine_prefix() / "dosdevices" / "t:"
    try:
        letter.unlink(missing_ok=True)
        letter.symlink_to(drive)
        # 50 KiB of library on a drive of 64 KiB: its 20 KiB of symbols cannot fit.
        library = b"0000: FFFFFFFF 78563412 ;000: int Sample(void)\r\n" * 1066
        (drive / "lib.vkp").write_bytes(library)
        result = run_tool(directory, ["T:\\lib.vkp"])
        expect_console(result, failure_lines(49, b"Error writing file T:\\lib.asm"), 1,
                       reason(b"T:\\lib.asm"))
        expect(sorted(path.name for path in drive.iterdir()) == ["lib.vkp"],
               f"the drive holds {sorted(path.name for path in drive.iterdir())}")
    finally:
        letter.unlink(missing_ok=True)
        subprocess.run(["umount", str(drive)], check=False)
