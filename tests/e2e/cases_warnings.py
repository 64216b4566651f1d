"""Warnings: a symbol line that an assembler would refuse is written as the rules give it, and
standard error names the library line it came from, so that the user need not trace the
assembler's complaint back by hand."""

import re
import shutil
import subprocess
import tempfile
from pathlib import Path

from harness import (LINE_END, case, cut, expect, expect_console, expect_files, run_tool,
                     success_lines)

NOT_A_NAME = b"' is not a symbol name an assembler takes"
NOT_AN_ADDRESS = b"' is not eight hex digits"
TAB = b"; a tab does not part the fields, only spaces do"
SECTION = b"' is a section's name to an assembler, which will not set it as a symbol"
LOCATION_COUNTER = (b"' is an assembler's location counter: the line moves where it assembles, "
                    b"and sets no symbol")
LONE_CR = (b"the line holds a CR with no LF after it, and only LF ends a line, so the next line "
           b"is part of it")

# Library lines, the symbol line each gives, and its warning (None where an assembler takes the
# line as it stands), worked out by hand from the rules.
ROWS = [
    # a well-formed entry
    (b"0000: FFFFFFFF 78563412 ;000: int Sample(void)", b"Sample=0x12345678", None),
    # a comment with no declaration: its ';' becomes the name
    (b"0004: FFFFFFFF 78563412 ;", b";=0x12345678", b"';" + NOT_A_NAME),
    # a line of spaces: an empty name, and an address of spaces
    (b"   ", b"=0x  ",
     b"the symbol name is empty, and the address '0x  " + NOT_AN_ADDRESS),
    # a data item's dimensions with no name before them
    (b"0008: FFFFFFFF 7A563412 ;[16]", b";=0x1234567A", b"';" + NOT_A_NAME),
    # a pointer with no name inside its "(*)"
    (b"000C: FFFFFFFF 7B563412 ;void (*)(int)", b"=0x1234567A", b"the symbol name is empty"),
    # tabs between the fields: the value field is the line's first 8 bytes
    (b"0010:\tFFFFFFFF\t78563412\t;int SysInit(void)", b"SysInit=0xFF:\t1000",
     b"the address '0xFF:\\t1000" + NOT_AN_ADDRESS + TAB),
    # one tab: the value field comes from further on
    (b"07A0:\tFFFFFFFF 3CA40A20 ;int KbdTabbedRead(int key)", b"KbdTabbedRead=0xbd Knt;i",
     b"the address '0xbd Knt;i" + NOT_AN_ADDRESS + TAB),
    # the sections an object has from its start, and the location counter
    (b"0024: FFFFFFFF 78563412 ;int .text(void)", b".text=0x12345678", b"'.text" + SECTION),
    (b"0028: FFFFFFFF 78563412 ;int .data(void)", b".data=0x12345678", b"'.data" + SECTION),
    (b"002C: FFFFFFFF 78563412 ;int .bss(void)", b".bss=0x12345678", b"'.bss" + SECTION),
    (b"0030: FFFFFFFF 78563412 ;int .(void)", b".=0x12345678", b"'." + LOCATION_COUNTER),
    # other names that start with '.' are symbols like any
    (b"0034: FFFFFFFF 78563412 ;int .rodata(void)", b".rodata=0x12345678", None),
    (b"0038: FFFFFFFF 78563412 ;int .textual(void)", b".textual=0x12345678", None),
    # UTF-16 without a byte-order mark: NUL bytes in the name and the address
    ("int A(void)".encode("utf-16-le"),
     b"\0A\0(\0v\0o\0i\0d\0)\0=0x \0t\0n\0i\0",
     b"'\\x00A\\x00(\\x00v\\x00o\\x00i\\x00d\\x00)\\x00" + NOT_A_NAME +
     b", and the address '0x \\x00t\\x00n\\x00i\\x00" + NOT_AN_ADDRESS),
    # a name that starts with a digit, and one with a '-' in it
    (b"0014: FFFFFFFF 78563412 ;int 2fast(void)", b"2fast=0x12345678", b"'2fast" + NOT_A_NAME),
    (b"0018: FFFFFFFF 78563412 ;int a-b(void)", b"a-b=0x12345678", b"'a-b" + NOT_A_NAME),
    # '_', '.', '$' and UTF-8 are all name bytes
    (b"001C: FFFFFFFF 78563412 ;int _a.b$c(void)", b"_a.b$c=0x12345678", None),
    (b"0020: FFFFFFFF 78563412 ;int Na\xc3\xafve(void)", b"Na\xc3\xafve=0x12345678", None),
]


def assembler_takes(symbol_line):
    """Whether GNU as takes the symbol line as it stands: it assembles with no complaint, and
    the symbol has the name and the value the line gives (as reads "0x" alone as 0, which is
    no address the library gave)."""
    name, _, digits = symbol_line.rpartition(b"=0x")
    with tempfile.TemporaryDirectory() as work:
        source = Path(work) / "line.s"
        source.write_bytes(symbol_line + b"\r\n")
        assembled = subprocess.run(["as", "-o", "line.o", "line.s"], cwd=work,
                                   capture_output=True, check=False)
        if assembled.returncode != 0 or assembled.stderr:
            return False
        symbols = subprocess.run(["nm", "-P", "line.o"], cwd=work, capture_output=True,
                                 check=True).stdout.splitlines()
    # Each line: the name, the kind ("a" for an absolute value), the value.
    return any(symbol.split()[:2] == [name, b"a"] and digits and
               int(symbol.split()[2], 16) == int(digits, 16) for symbol in symbols)


def without_stderr(result):
    return subprocess.CompletedProcess(result.args, result.returncode, result.stdout, b"")


def warning_lines(stderr):
    expect(stderr.endswith(LINE_END) or not stderr,
           f"standard error must end a line: {cut(stderr)}")
    return stderr.split(LINE_END)[:-1] if stderr else []


@case()
def each_refused_symbol_line_is_named_by_its_library_line(directory):
    """One warning for each entry whose symbol line an assembler would refuse, naming the
    library's own line (after a byte-order mark and a comment line); the symbol file, standard
    output and the exit status are what they would be without it. The assembler agrees with
    every row."""
    library = b"\xef\xbb\xbf; warnings\r\n" + b"".join(line + b"\r\n" for line, _, _ in ROWS)
    (directory / "lib.vkp").write_bytes(library)
    result = run_tool(directory, ["lib.vkp"])
    expect_console(without_stderr(result), success_lines(0), 0)
    expect_files(directory, {"lib.vkp": library,
                             "lib.asm": b"".join(symbols + b"\r\n" for _, symbols, _ in ROWS)})
    expected = [b"tervox: lib.vkp:%d: warning: %s" % (number, warning)
                for number, (_, _, warning) in enumerate(ROWS, start=2) if warning is not None]
    shown = warning_lines(result.stderr)
    expect(shown == expected, f"warnings {cut(shown, 3000)}, expected {cut(expected, 3000)}")
    if shutil.which("as"):
        for line, symbols, warning in ROWS:
            expect(assembler_takes(symbols) == (warning is None),
                   f"{line!r}: the assembler {'takes' if warning else 'refuses'} {symbols!r}")


@case()
def warnings_stop_at_a_screenful_and_count_the_rest(directory):
    for count, rest in [(1000, b"980 more warnings like these"),
                        (21, b"1 more warning like these"), (20, None)]:
        library = b"0000: FFFFFFFF 78563412 ;int 9lives(void)\n" * count
        (directory / "lib.vkp").write_bytes(library)
        result = run_tool(directory, ["lib.vkp"])
        expect_console(without_stderr(result), success_lines(len(library) // 1024), 0)
        expected = [b"tervox: lib.vkp:%d: warning: '9lives%s" % (number, NOT_A_NAME)
                    for number in range(1, 21)]
        expected += [b"tervox: lib.vkp: " + rest] if rest else []
        shown = warning_lines(result.stderr)
        expect(shown == expected, f"{count} warnings: {cut(shown, 3000)}, expected "
               f"{cut(expected, 3000)}")


@case()
def library_of_lone_carriage_returns_gets_one_warning(directory):
    """Old Mac line ends: the file is one line, so its one symbol comes from the first entry;
    the warning says why the others are missing."""
    library = b"0000: FFFFFFFF 78563412 ;int A(void)\r0004: FFFFFFFF 7A563412 ;int B(void)\r"
    (directory / "lib.vkp").write_bytes(library)
    expect_console(run_tool(directory, ["lib.vkp"]), success_lines(0), 0,
                   b"tervox: lib.vkp:1: warning: the lines end in CR alone, and only LF ends a "
                   b"line, so the file is one line")
    expect_files(directory, {"lib.vkp": library, "lib.asm": b"A=0x12345678\r\n"})


@case()
def warned_lines_past_the_first_blocks_are_numbered_right(directory):
    """Short lines over several of the reader's blocks, with warned lines in the first block,
    across a block's end and in the last: each warning names its own line."""
    good = b"A B 78563412 ;int a(void)\n"
    bad = b"A B 78563412 ;int 9bad(void)\n"
    warned = [5, 38_837, 38_838, 77_000, 100_001]
    lines = [bad if number in warned else good for number in range(1, 100_002)]
    library = b"".join(lines)
    (directory / "lib.vkp").write_bytes(library)
    result = run_tool(directory, ["lib.vkp"])
    expect_console(without_stderr(result), success_lines(len(library) // 1024), 0)
    shown = warning_lines(result.stderr)
    expected = [b"tervox: lib.vkp:%d: warning: '9bad%s" % (number, NOT_A_NAME)
                for number in warned]
    expect(shown == expected, f"warnings {cut(shown, 3000)}, expected {cut(expected, 3000)}")


@case()
def lone_carriage_returns_among_line_feeds_are_named(directory):
    """A library whose lines end in LF or CR LF, with a few ending in CR alone, as an editor
    that mixes them leaves it: each entry line that a lone CR joined to the next is named, as
    the first one is all the symbols it gives. A one-line file that ends in CR alone is one
    line either way, and gets no warning."""
    library = (b"0000: FFFFFFFF 78563412 ;int First(void)\r\n"
               b"0004: FFFFFFFF 78563412 ;int SysInit(void)\r"
               b"0008: FFFFFFFF 7A563412 ;int SysReset(void)\r"
               b"000C: FFFFFFFF 7C563412 ;int SysRun(void)\r\n"
               b"; a comment\r with a CR\n"
               b"0010: FFFFFFFF 7E563412 ;int Last(void)\n")
    (directory / "lib.vkp").write_bytes(library)
    result = run_tool(directory, ["lib.vkp"])
    expect_console(without_stderr(result), success_lines(0), 0)
    shown = warning_lines(result.stderr)
    expect(shown == [b"tervox: lib.vkp:2: warning: " + LONE_CR],
           f"warnings {cut(shown, 3000)}")
    expect_files(directory, {"lib.vkp": library, "lib.asm": b"First=0x12345678\r\n"
                             b"SysInit=0x12345678\r\nLast=0x1234567E\r\n"})
    (directory / "lib.asm").unlink()
    one_line = b"0000: FFFFFFFF 78563412 ;int Alone(void)\r"
    (directory / "lib.vkp").write_bytes(one_line)
    expect_console(run_tool(directory, ["lib.vkp"]), success_lines(0), 0)
    expect_files(directory, {"lib.vkp": one_line, "lib.asm": b"Alone=0x12345678\r\n"})


@case()
def names_in_warnings_are_cut_to_what_recognises_them(directory):
    """A name of a million bytes is shown by its start, not flooded onto the screen; one of 64
    bytes is shown whole."""
    library = (b"A B 78563412 ;int 1" + b"x" * 1_000_000 + b"(void)\n"
               # the cut falls inside a two-byte character, which goes whole
               b"A B 78563412 ;int 1" + b"x" * 62 + b"\xc3\xa9yyyy(void)\n"
               b"A B 78563412 ;int 1" + b"x" * 63 + b"(void)\n"
               # continuation bytes alone hold no character to keep whole: their bytes show
               b"A B 78563412 ;int " + b"\x80" * 70 + b"@(void)\n")
    (directory / "lib.vkp").write_bytes(library)
    result = run_tool(directory, ["lib.vkp"])
    not_a_name = b"' is not a symbol name an assembler takes" + LINE_END
    expected = (b"tervox: lib.vkp:1: warning: '1" + b"x" * 63 + b"..." + not_a_name +
                b"tervox: lib.vkp:2: warning: '1" + b"x" * 62 + b"..." + not_a_name +
                b"tervox: lib.vkp:3: warning: '1" + b"x" * 63 + not_a_name +
                b"tervox: lib.vkp:4: warning: '" + b"\\x80" * 64 + b"..." + not_a_name)
    expect(result.stderr == expected, f"standard error {cut(result.stderr, 2000)}")
