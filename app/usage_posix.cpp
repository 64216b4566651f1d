/*
 * Supplies the help wording and the test for a help request where paths use '/'; the header's
 * extern declarations give these const objects the external linkage that run() needs.
 */
#include "app/usage.hpp"

const std::string_view usage_text =
    "Usage: tervox [LIBRARY]\n"
    "Writes the assembler symbol file of LIBRARY (lib01.vkp by default) beside it:\n"
    "one name=0xADDRESS line per entry, in a file named like the library with its\n"
    "last extension replaced by .asm. A library named like an option is given as\n"
    "./--help.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The manual describes the library format, every message and every warning:\n"
    "man tervox where the package is installed, man -l tervox.1 in the folder of a\n"
    "tarball.\n";

// The match is exact, so -h goes on to be taken as a library name.
bool asks_for_usage(std::string_view argument) { return argument == "--help"; }

const std::string_view how_to_name_a_library = "; name a library: tervox LIBRARY";

// Ends in ./ with no space because the argument is appended directly: -x gives ./-x.
const std::string_view how_to_name_an_option_like_library =
    "; tervox --help shows the usage, and a library of that name is given as ./";
