"""The console and the pause: who sees the prompt, what a terminal gets, and the questions answered
at once."""

import os
import pty
import re
import select
import subprocess
import termios
import time

from harness import (KEPT_VARIABLES, LIBRARY, LINE_END, PROMPT, SYMBOLS, WINDOWS, absolute, case,
                     cut, expect, expect_console, expect_files, read_terminal_rest, read_terminal_until,
                     run_tool, success_lines, tool_command)
from cases_conversion import UNKNOWN_SIZE, feed
from wine_console import run_on_console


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


@case(posix_only=True)
def terminal_pause_takes_the_whole_key(directory):
    """At a terminal the run waits for one key, reads every byte the terminal sends for it
    (an arrow or a function key is an escape sequence, a character beyond ASCII several UTF-8
    bytes), and leaves the terminal as it found it, with nothing for the next reader."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    # The lowest lead byte of two, 0xC0, is read by its form, as every other one is.
    keys = [b"x", b"\x1b[A", b"\x1b[1;5C", b"\x1bOP", b"\x1b[15~", b"\xc3\xa9", b"\xe2\x82\xac",
            b"\xf0\x9f\x9a\x80", b"\xc0\x80"]
    # A key typed ahead of the next program's: it comes at once, and is left to it.
    typed_ahead = [(key, b"z") for key in keys[1:]]
    for key, after in [(key, b"") for key in keys] + typed_ahead:
        controller, terminal = pty.openpty()
        try:
            process = subprocess.Popen(tool_command() + ["lib.vkp"], cwd=directory,
                                       stdin=terminal, stdout=terminal, stderr=subprocess.PIPE)
            shown = read_terminal_until(controller, b"Press any key to continue", process)
            time.sleep(0.05)
            expect(process.poll() is None, "the run ended before a key was pressed")
            os.write(controller, key + after)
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
        expect(left == after, f"after the key {key!r}, {left!r} was left for the next program, "
               f"not {after!r}")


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


def slow_library(directory, megabytes=3, pause=0.6):
    """A FIFO library whose writer hands over a MiB of entries at a time, with a pause after
    each, so that the run takes a few seconds whatever the machine; and its symbol file."""
    line = b"0000: FFFFFFFF 78563412 ;000: int Sample(void)\r\n"
    count = 2**20 // len(line)
    os.mkfifo(directory / "lib.vkp")
    feed(directory / "lib.vkp", [line * count] * megabytes, pause)
    return b"Sample=0x12345678\r\n" * count * megabytes


@case(posix_only=True)
def long_run_shows_progress_on_a_terminal_alone(directory):
    """Past a second, a run with standard error on a terminal redraws one progress line there,
    for the reading and then the writing, and erases it, so that the report keeps its three
    lines; with standard error in a file, no progress is written at all."""
    symbols = slow_library(directory)
    controller, terminal = pty.openpty()
    with open(directory / "out.txt", "wb") as out:
        process = subprocess.Popen(tool_command() + ["lib.vkp"], cwd=directory,
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=terminal)
    os.close(terminal)
    shown = b""
    while process.poll() is None:
        shown += read_terminal_rest(controller)
    shown += read_terminal_rest(controller)
    os.close(controller)
    expect_console(subprocess.CompletedProcess([], process.returncode,
                                               (directory / "out.txt").read_bytes(), b""),
                   success_lines(0), 0)
    progress = re.findall(rb"\rtervox: (reading the library: \d+ MiB|writing the symbol file: "
                          rb"\d+%)", shown)
    expect(any(step.startswith(b"reading") for step in progress) and
           any(step.startswith(b"writing") for step in progress),
           f"no progress of the reading and of the writing on the terminal: {cut(shown)}")
    expect(re.search(rb"\r +\r$", shown), f"the progress line was not erased: {cut(shown[-200:])}")
    expect((directory / "lib.asm").read_bytes() == symbols, "lib.asm differs")

    (directory / "lib.vkp").unlink()
    (directory / "lib.asm").unlink()
    symbols = slow_library(directory)
    with open(directory / "err.txt", "wb") as err:
        result = subprocess.run(tool_command() + ["lib.vkp"], cwd=directory,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err,
                                timeout=60, check=False)
    expect_console(subprocess.CompletedProcess([], result.returncode, result.stdout,
                                               (directory / "err.txt").read_bytes()),
                   success_lines(0), 0, UNKNOWN_SIZE)


@case(windows_only=True)
def long_run_shows_progress_on_the_console(directory):
    """At a Windows console a run past a second shows its progress, and the report's lines
    follow as always."""
    line = b"0000: FFFFFFFF 78563412 ;000: int Sample(void)\r\n"
    (directory / "lib.vkp").write_bytes(line * 1_500_000)
    tool = absolute(tool_command()[-1])
    status, text = run_on_console(tool_command()[:-1], directory, f"{tool} lib.vkp")
    expect(status == 0, f"the command interpreter exited with {status}: {text[-500:]!r}")
    expect(re.search(r"tervox: (reading the library|writing the symbol file): \d+%", text),
           f"no progress on the console: {text[-800:]!r}")
    expect(re.search(r"Done! Time: \d+ms", text), f"no time line: {text[-800:]!r}")
    expect((directory / "lib.asm").stat().st_size == len(b"Sample=0x12345678\r\n") * 1_500_000,
           "lib.asm is not whole")


def press_at_the_pause(directory, pieces):
    """Runs the tool at a terminal and, at its prompt, writes the pieces with a pause of 30 ms
    between them. Gives the exit status, what the terminal shows after the prompt, what is
    left for the next reader, and the terminal's modes afterwards."""
    controller, terminal = pty.openpty()
    try:
        process = subprocess.Popen(tool_command() + ["lib.vkp"], cwd=directory, stdin=terminal,
                                   stdout=terminal, stderr=subprocess.PIPE)
        read_terminal_until(controller, b"Press any key to continue . . . ", process)
        # The prompt comes before the terminal is set for one key: wait for that, the sign the
        # run is ready for the key.
        deadline = time.monotonic() + 30
        while termios.tcgetattr(terminal)[3] & termios.ECHO:
            expect(process.poll() is None and time.monotonic() < deadline,
                   "the run never set the terminal for one key")
            time.sleep(0.005)
        for i, piece in enumerate(pieces):
            if i:
                time.sleep(0.03)
            os.write(controller, piece)
        returncode = process.wait(timeout=30)
        shown = read_terminal_rest(controller)
        modes = termios.tcgetattr(terminal)
        raw = list(modes)
        raw[3] &= ~(termios.ICANON | termios.ECHO)
        raw[6][termios.VMIN], raw[6][termios.VTIME] = 0, 0
        termios.tcsetattr(terminal, termios.TCSANOW, raw)
        left = os.read(terminal, 64) if select.select([terminal], [], [], 0.1)[0] else b""
    finally:
        os.close(controller)
        os.close(terminal)
    return returncode, shown, left, modes


@case(posix_only=True)
def terminal_pause_reads_one_key_and_no_more(directory):
    """The pause takes one key and leaves the rest: a key's bytes that come apart still make
    one key, a lone Escape is a key of its own, Ctrl-C is a key like any other, nothing is
    echoed, and the terminal's modes come back."""
    (directory / "lib.vkp").write_bytes(LIBRARY)
    # The pieces written at the prompt, and what is left for the next program.
    rows = [
        ([b"xy"], b"y"),                    # one key, the next one stays
        ([b"\x1b[", b"A"], b""),            # an arrow key whose bytes come 30 ms apart
        ([b"\xc3", b"\xa9"], b""),          # a two-byte UTF-8 key, apart
        ([b"\x1b"], b""),                   # Escape alone
        ([b"\x1b"] + [b""] * 9 + [b"q"], b"q"),  # Escape alone; a key 0.3 s later is the next
        ([b"\x03"], b""),                   # Ctrl-C: the key, no interruption
    ]
    for pieces, left_over in rows:
        returncode, shown, left, modes = press_at_the_pause(directory, pieces)
        expect(returncode == 0, f"{pieces!r}: the run ended with {returncode}")
        # What comes after the run has ended is the terminal's own echo for the next program.
        expect(shown in (b"\r\n", b"\r\n" + left_over),
               f"{pieces!r}: after the prompt the terminal shows {shown!r}")
        expect(left == left_over, f"{pieces!r}: {left!r} was left, not {left_over!r}")
        expect(modes[3] & termios.ECHO and modes[3] & termios.ICANON and modes[3] & termios.ISIG,
               f"{pieces!r}: the terminal's modes were not restored")
        (directory / "lib.asm").unlink()


@case()
def help_shows_its_whole_text(directory):
    """--help shows how to run the tool, its options and where the manual is, not only its first
    line."""
    separator = b".\\" if WINDOWS else b"./"
    result = run_tool(directory, ["--help"])
    text = result.stdout.replace(LINE_END, b"\n")
    for line in [b"Usage: tervox [LIBRARY]",
                 b"A library",
                 separator + b"--help.",
                 b"--help",
                 b"--version  show the version and exit" if not WINDOWS else
                 b"--version   show the version and exit",
                 b"README.txt beside tervox.exe describes" if WINDOWS else
                 b"man -l tervox.1 in the folder of a"]:
        expect(line in text, f"--help does not show {line!r}: {cut(text, 2000)}")
    # Laid out for a terminal of 80 columns: the usage alone on its first line, each option on
    # a line of its own, and every line ended.
    lines = text.split(b"\n")
    expect(text.endswith(b"\n") and lines[0] == b"Usage: tervox [LIBRARY]",
           f"--help begins or ends otherwise: {cut(text, 2000)}")
    expect(all(len(line) <= 80 for line in lines), f"--help has a line over 80 columns: "
           f"{[line for line in lines if len(line) > 80]}")
    for option in [rb"(/\?, )?--help +show this help and exit", rb"--version +show the version and exit"]:
        expect(re.search(rb"^  " + option + rb"$", text, re.MULTILINE),
               f"--help has no line of its own for {option!r}: {cut(text, 2000)}")
    # Three paragraphs, one blank line apart: what the tool does, its options, where its manual
    # is; nothing trails them.
    paragraphs = text.removesuffix(b"\n").split(b"\n\n")
    expect(len(paragraphs) == 3 and all(paragraph and not paragraph.startswith(b"\n")
                                        for paragraph in paragraphs) and
           b"--version" in paragraphs[1] and not text.endswith(b"\n\n") and
           not re.search(rb" $", text, re.MULTILINE),
           f"--help is not laid out in its three paragraphs: {cut(text, 2000)}")


@case()
def cases_start_the_tool_with_a_clean_environment(directory):
    """Every case hands the tool only what running it needs, whatever the developer's shell
    holds, so that no case passes or fails on one machine alone."""
    shown = subprocess.run(["env"], cwd=directory, capture_output=True, check=True).stdout
    names = [line.split(b"=", 1)[0].decode() for line in shown.splitlines() if b"=" in line]
    extra = [name for name in names if not KEPT_VARIABLES.fullmatch(name)]
    expect(not extra, f"the cases' environment holds {extra}")
