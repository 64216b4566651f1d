// What an assembler takes in a symbol line "name=0xDIGITS", by GNU as's rules for a symbol name
// and for a number.
#pragma once

#include <string_view>

// A letter, '_', '.', '$' or a byte above 0x7F (a name in UTF-8) first, then any of those or a
// digit. An empty name is none.
bool is_assembler_symbol_name(std::string_view name);

// Names that the rule above takes but that an assembler reads as something else than a symbol
// to set: a section that it has made already, or its location counter.
enum class reserved_name { none, section, location_counter };
reserved_name reserved_assembler_name(std::string_view name);

// One hexadecimal digit or more, in either case, and nothing else: an assembler reads "0x" with
// no digit after it as 0, which is no address the library gave.
bool is_hex_digits(std::string_view digits);
