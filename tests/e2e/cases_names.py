"""The names a symbol file gives, and what an assembler makes of them."""

import subprocess

from harness import (case, cut, expect, expect_console, expect_files, run_tool, success_lines)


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
