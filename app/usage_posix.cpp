/*
 * Holds the wording for POSIX systems, where "/?" is an ordinary path and so does not ask for the
 * usage.
 */
#include "app/usage.hpp"

const std::string_view usage_text =
    "Usage: tervox [LIBRARY]\n"
    "Writes the assembler symbol file of LIBRARY (lib01.vkp by default) beside it: one\n"
    "name=0xADDRESS line per entry, in a file named like the library with its last\n"
    "extension replaced by .asm. A library named like an option is given as ./--help.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The manual page (man tervox) describes the library format and every message.\n";

bool asks_for_usage(std::string_view argument) { return argument == "--help"; }

// Starts with its own separator, since it is printed directly after the reason, on the same line.
const std::string_view how_to_name_a_library = "; name a library: tervox LIBRARY";
