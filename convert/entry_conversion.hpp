// Taking one library line apart: its value field, its address digits and its symbol name.
// These are pure functions of one line; no input makes them fail. They give views into the
// line, or into the caller's buffer, so that a million lines need no allocation each.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The 8 bytes after the space that ends the second field, or fewer at the line's end.
// A line without that space gives its first 8 bytes.
std::string_view extract_value_field(std::string_view line);

// Room for the address digits of a value field.
using address_digits = std::array<char, 8>;

// The value field (at most 8 bytes, as extract_value_field gives it) regrouped by byte pairs
// from the end, lowest bit cleared, written to `digits`. An odd length drops the first
// character; 0 or 1 character gives an empty result.
std::string_view convert_address(std::string_view value_field, address_digits& digits);

// The declared name in the line's comment, without the asterisks glued to its front. A data
// item's name (a comment with no '(') leaves out its array dimensions and a closing ';'. A line
// whose first '(' after the ';' opens "(*" gives its pointer name.
std::string_view extract_symbol_name(std::string_view line);

// The name after the line's first "(*", up to the next '(', ')' or '[', without the spaces
// around it.
std::string_view extract_pointer_name(std::string_view line);

// True when the value field is the marker of an entry to skip, in any letter case.
bool is_skip_marker(std::string_view value_field);
