"""The names a symbol file gives, and what an assembler makes of them; names as messages show
them."""

import re
import subprocess

from harness import (LINE_END, WINDOWS, case, cut, expect, expect_console, expect_files, run_tool,
                     success_lines)

NOT_A_NAME = b" is not a symbol name an assembler takes"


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


# Names with control bytes in them, and how every message shows them: C's escapes, and every
# other byte as it is.
ESCAPED_NAMES = [
    (b"\x1b]0;pwned\x07\x1b[2Jx.vkp", b"\\x1B]0;pwned\\a\\x1B[2Jx.vkp"),  # a title, a clear screen
    (b"x\nDone! Time: 1ms\nfake.vkp", b"x\\nDone! Time: 1ms\\nfake.vkp"),  # a forged report
    (b"\xc2\x9b2Jx.vkp", b"\\xC2\\x9B2Jx.vkp"),  # a C1 control, as UTF-8 writes it
    (b"tab\there\x7f.vkp", b"tab\\there\\x7F.vkp"),  # a tab and DEL
    (b"caf\xc3\xa9 \\.vkp", b"caf\xc3\xa9 \\.vkp"),  # UTF-8 and a backslash stay as they are
    # a right-to-left override, which would show "x.vkp" as "pkv.x"; an isolate
    (b"\xe2\x80\xaex.vkp\xe2\x81\xa6", b"\\u202Ex.vkp\\u2066"),
]
# Bytes of no UTF-8 sequence, which only a POSIX name can hold: a CSI and an OSC alone, as a
# terminal that takes 8-bit controls reads them.
ESCAPED_POSIX_NAMES = [
    (b"\x9b2Jx.vkp", b"\\x9B2Jx.vkp"),
    (b"x\x9d0;pwned\x07.vkp", b"x\\x9D0;pwned\\a.vkp"),
]


@case(posix_only=True)
def control_bytes_in_names_show_escaped(directory):
    """A name downloaded or unpacked on Linux may hold bytes that steer a terminal: on standard
    output and on standard error alike, and in a warning too, they show escaped."""
    for name, shown in ESCAPED_NAMES + ([] if WINDOWS else ESCAPED_POSIX_NAMES):
        expect_console(run_tool(directory, [name]), [b"Error opening file " + shown], 1,
                       b"tervox: " + shown + b": No such file or directory")
    result = run_tool(directory, [b"lib.vkp", b"\x1b[2J"])
    expect(result.stderr.startswith(b"tervox: further arguments ignored: \\x1B[2J\n"),
           f"the ignored argument: {cut(result.stderr)}")
    (directory / "lib\n.vkp").write_bytes(b"A B 78563412 ;int 1st(void)\n")
    expect_console(run_tool(directory, [b"lib\n.vkp"]), success_lines(0), 0,
                   b"tervox: lib\\n.vkp:1: warning: '1st' is not a symbol name an assembler takes")
    # A name quoted in a warning: a direction control, and continuation bytes alone.
    (directory / "lib.vkp").write_bytes(b"A B 78563412 ;int 1\xe2\x80\xae(void)\n"
                                        b"A B 78563412 ;int 1" + b"\x80" * 70 + b"(void)\n")
    expect_console(run_tool(directory, ["lib.vkp"]), success_lines(0), 0,
                   re.compile(re.escape(b"tervox: lib.vkp:1: warning: '1\\u202E'" + NOT_A_NAME +
                                        LINE_END + b"tervox: lib.vkp:2: warning: '1" +
                                        b"\\x80" * 63 + b"...'" + NOT_A_NAME)))


@case()
def name_like_an_option_points_at_the_usage(directory):
    """-h and -V are no options of the tool's: the run names the library it looked for, and says
    where the usage is and how such a library is named."""
    separator = b".\\" if WINDOWS else b"./"
    for option in [b"-h", b"-V"]:
        expect_console(run_tool(directory, [option]), [b"Error opening file " + option], 1,
                       re.compile(re.escape(b"tervox: " + option + b": ") + rb".+" +
                                  re.escape(b"; tervox --help shows the usage, and a library of "
                                            b"that name is given as " + separator + option)))
