// Taking one library line apart: its value field, its address digits and its symbol name.
// These are pure functions of one line; no input makes them fail.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The 8 bytes after the space that ends the second field, or fewer at the line's end.
// A line without that space gives its first 8 bytes.
std::string extract_value_field(std::string_view line);

// The value field regrouped by byte pairs from the end, lowest bit cleared.
// An odd length drops the first character; 0 or 1 character gives an empty result.
std::string convert_address(std::string_view value_field);

// The declared name in the line's comment, without the asterisks glued to its front.
// A line whose first '(' after the ';' opens "(*" gives its pointer name.
std::string extract_symbol_name(std::string_view line);

// The name after the line's first "(*", up to the next '(' or ')', without the spaces around it.
std::string extract_pointer_name(std::string_view line);

// True when the value field is the marker of an entry to skip, in any letter case.
bool is_skip_marker(std::string_view value_field);

// The value field and the symbol name as views into the line, for the reader and the writer,
// which take a million lines apart and should not allocate for each.
std::string_view value_field_of(std::string_view line);
std::string_view symbol_name_of(std::string_view line);
// Writes the address digits of the value field to `out`, which has room for as many characters
// as the field has, and gives their number.
std::size_t copy_address_digits(std::string_view value_field, char* out);
