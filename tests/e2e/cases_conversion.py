"""The conversion as a user sees it: symbol files beside their libraries, paths and sizes, memory,
and files written anew in place."""

import os
import re
import subprocess
import sys
import threading
import time

from harness import (EMULATED, LIBRARY, ROOT, SYMBOLS, WINDOWS, absolute, case, cut, difference,
                     expect, expect_console, expect_files, failure_lines,
                     first_call_on_the_symbol_file, reason, run_tool, skipped, strace_command,
                     success_lines, symbol_file_filter, tool_command, traced, traced_environment)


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
    library = b"A B 78563412 ; " + b"x" * 2**26
    (directory / "lib.vkp").write_bytes(library)
    expect_console(run_tool(directory, ["lib.vkp"]), success_lines(len(library) // 1024), 0)
    expect_files(directory, {"lib.vkp": library,
                             "lib.asm": b"x" * 2**26 + b"=0x12345678\r\n"})


@case(posix_only=True)
def long_lines_are_held_once(directory):
    """A line longer than the reader's blocks is held once, in one piece, whether it is
    skipped or an entry: the run's peak memory stays near the library's size, with the symbol
    line on top for an entry."""
    if os.environ.get("TERVOX_E2E_NO_ADDRESS_LIMIT") or EMULATED:
        sys.exit(skipped("a sanitizer or an emulator needs memory of its own"))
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


@case(posix_only=True)
def each_symbol_line_is_written_whole_and_alone(directory):
    """Every symbol line reaches the file in a write of its own, in order, so that what the run
    hands the system is always whole lines; thousands of them, more than the tool builds at a
    time, with names of every length."""
    count = 5000
    names = [b"N" * (i % 40 + 1) + b"%d" % i for i in range(count)]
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


UNKNOWN_SIZE = (b"tervox: lib.vkp: its size is known only once it is read (it is no regular file), "
                b"so it shows as 0")


@case(posix_only=True)
def file_the_system_gives_no_size_converts_whole(directory):
    """A file in /proc is a regular file of size 0 that yields bytes all the same: it converts
    whole, and standard error says why its size shows as 0."""
    (directory / "lib.vkp").symlink_to("/proc/self/mountinfo")
    result = run_tool(directory, ["lib.vkp"])
    expect_console(subprocess.CompletedProcess([], result.returncode, result.stdout, b""),
                   success_lines(0), 0)
    expect(result.stderr.startswith(b"tervox: lib.vkp: its size is known only once it is read "
                                    b"(the system gives 0 for it), so it shows as 0\n"),
           f"standard error {cut(result.stderr)}")
    expect((directory / "lib.asm").stat().st_size > 0, "the symbol file is empty")


def feed(path, chunks, pause=0.0):
    """Opens the FIFO for writing (which waits for its reader), writes the chunks with a pause
    after each, and closes it: a writer that writes and is gone."""
    def write():
        with open(path, "wb") as fifo:
            for chunk in chunks:
                fifo.write(chunk)
                fifo.flush()
                time.sleep(pause)
    writer = threading.Thread(target=write, daemon=True)
    writer.start()
    return writer


@case(posix_only=True)
def fifo_library_is_read_whole_from_one_open(directory):
    """A FIFO meets its writer afresh at each open: the run opens it once, so each of 50 runs,
    whose writer writes the library and closes, gets the whole symbol file; the size line says
    0, and standard error says why."""
    os.mkfifo(directory / "lib.vkp")
    for run in range(50):
        writer = feed(directory / "lib.vkp", [LIBRARY])
        result = run_tool(directory, ["lib.vkp"])
        writer.join(timeout=10)
        try:
            expect(not writer.is_alive(), "the writer never met its reader")
            expect_files(directory, {"lib.vkp": None, "lib.asm": SYMBOLS})
            expect_console(result, success_lines(0), 0, UNKNOWN_SIZE)
        except AssertionError as failure:
            raise AssertionError(f"run {run + 1}: {failure}") from None
        (directory / "lib.asm").unlink()


@case(posix_only=True)
def pipe_of_a_process_substitution_is_read_whole(directory):
    """`tervox <(cat lib.vkp)` reads the pipe to its end, once; its symbol file would lie beside
    the pipe's name in /dev/fd, where no file can be made, and the run says so."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    result = subprocess.run(["bash", "-c", 'exec "$@" <(cat lib.vkp)', "bash"] + tool_command(),
                            cwd=directory, stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=60, check=False)
    pipe = re.search(rb"Error writing file (/dev/fd/\d+)\.asm", result.stdout)
    expect(pipe, f"no write error for the pipe's symbol file: {cut(result.stdout)}")
    name = pipe.group(1)
    expect_console(subprocess.CompletedProcess([], result.returncode, result.stdout, b""),
                   failure_lines(0, b"Error writing file " + name + b".asm"), 1)
    expect(result.stderr.startswith(UNKNOWN_SIZE.replace(b"lib.vkp", name) + b"\n"),
           f"standard error {cut(result.stderr)}")
    expect_files(directory, {"lib.vkp": LIBRARY})


@case(posix_only=True)
def fifo_library_with_a_line_over_a_block_converts(directory):
    """Through a FIFO, where no size tells how long the rest is, a line of 3 MiB still ends up
    whole in one block, and the lines around it convert too."""
    long_name = b"L" * (3 * 2**20)
    library = (b"A B 78563412 ;int First(void)\n" + b"A B 7A563412 ;int " + long_name +
               b"(void)\n" + b"A B 7C563412 ;int Last(void)\n")
    os.mkfifo(directory / "lib.vkp")
    writer = feed(directory / "lib.vkp", [library[i:i + 65536]
                                         for i in range(0, len(library), 65536)])
    result = run_tool(directory, ["lib.vkp"])
    writer.join(timeout=10)
    expect_console(result, success_lines(0), 0, UNKNOWN_SIZE)
    expect_files(directory, {"lib.vkp": None,
                             "lib.asm": b"First=0x12345678\r\n" + long_name +
                             b"=0x1234567A\r\nLast=0x1234567C\r\n"})


@case(posix_only=True)
def closed_standard_input_takes_nothing_from_the_run(directory):
    """With standard input closed, the library is the first descriptor the run opens, 0: the
    run still reads it, writes a whole symbol file and leaves no empty one."""
    def without_input(command, env=None):
        return subprocess.run(["bash", "-c", 'exec "$@" <&-', "bash"] + command, cwd=directory,
                              capture_output=True, timeout=60, env=env, check=False)

    (directory / "lib.vkp").write_bytes(LIBRARY)
    expect_console(without_input(tool_command() + ["lib.vkp"]), success_lines(0), 0)
    expect_files(directory, {"lib.vkp": LIBRARY, "lib.asm": SYMBOLS})
    # The symbol file then has descriptor 0 too: one the run made and cannot use is removed.
    (directory / "lib.asm").unlink()
    look, first_look = first_call_on_the_symbol_file(directory, "%fstat,%stat")
    result = without_input(strace_command(["lib.vkp"], *symbol_file_filter(directory),
                                          "-e", "trace=%fstat,%stat",
                                          "-e", f"inject={look}:error=EIO:when={first_look}"),
                           traced_environment())
    expect_console(result, failure_lines(0, b"Error writing file lib.asm"), 1,
                   b"tervox: lib.asm: Input/output error")
    expect_files(directory, {"lib.vkp": LIBRARY})
    # A folder as the library is still refused as a folder.
    (directory / "lib.vkp").unlink()
    (directory / "lib.vkp").mkdir()
    expect_console(without_input(tool_command() + ["lib.vkp"]), [b"Error opening file lib.vkp"],
                   1, b"tervox: lib.vkp: is a folder, not a library file")


@case(posix_only=True)
def new_symbol_file_takes_its_mode_from_the_umask(directory):
    """A new symbol file may be read and written by all, less what the umask takes away, as
    any file a program makes."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    for umask, mode in [(0o022, 0o644), (0o027, 0o640), (0o002, 0o664)]:
        result = run_tool(directory, ["lib.vkp"], preexec_fn=lambda mask=umask: os.umask(mask))
        expect_console(result, success_lines(0), 0)
        made = (directory / "lib.asm").stat().st_mode & 0o777
        expect(made == mode, f"umask {umask:03o}: lib.asm has mode {made:03o}, not {mode:03o}")
        (directory / "lib.asm").unlink()


@case(posix_only=True)
def fifo_symbol_file_with_a_slow_reader_gets_every_byte(directory):
    """A symbol file that is a FIFO whose reader takes a little at a time: a line of a MiB is
    handed over in as many writes as the system takes, and arrives whole."""
    name = b"N" * 2**20
    library = b"A B 78563412 ;int " + name + b"(void)\nA B 7A563412 ;int Next(void)\n"
    (directory / "lib.vkp").write_bytes(library)
    os.mkfifo(directory / "lib.asm")
    received = []

    def read_slowly():
        with open(directory / "lib.asm", "rb", buffering=0) as fifo:
            while chunk := fifo.read(4096):
                received.append(chunk)
                time.sleep(0.0005)
    reader = threading.Thread(target=read_slowly, daemon=True)
    reader.start()
    result = run_tool(directory, ["lib.vkp"])
    reader.join(timeout=60)
    expect_console(result, success_lines(len(library) // 1024), 0)
    got = b"".join(received)
    expected = name + b"=0x12345678\r\nNext=0x1234567A\r\n"
    expect(got == expected, f"through the FIFO: {difference(got, expected)}")
