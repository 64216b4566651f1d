/*
 * Supplies the help wording and the test for a help request in Windows terms, with backslash
 * paths; run() puts the test to the first argument before it converts.
 */
#include "app/usage.hpp"

const std::string_view usage_text =
    "Usage: tervox [LIBRARY]\n"
    "Writes the assembler symbol file of LIBRARY (lib01.vkp by default) beside it:\n"
    "one name=0xADDRESS line per entry, in a file named like the library with its\n"
    "last extension replaced by .asm. A library can also be dropped onto tervox.exe.\n"
    "A library named like an option is given as .\\--help.\n"
    "\n"
    "  /?, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "README.txt beside tervox.exe describes the library format and every message.\n";

// Whole arguments are compared, so /help goes on to be taken as a library name.
bool asks_for_usage(std::string_view argument) { return argument == "--help" || argument == "/?"; }

const std::string_view how_to_name_a_library =
    "; name a library: tervox LIBRARY, or drop a library onto tervox.exe";

// The escaped pair at the end is one backslash, and the argument follows it directly: -x gives
// .\-x.
const std::string_view how_to_name_an_option_like_library =
    "; tervox --help shows the usage, and a library of that name is given as .\\";
