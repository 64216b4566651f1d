#include "convert/assembler_symbol.hpp"

#include <algorithm>
#include <array>

namespace {

enum byte_kind : unsigned char { other = 0, name_start = 1, name_part = 2 };

// A table, since every byte of every name is looked at.
constexpr std::array<unsigned char, 256> make_byte_kinds() {
  std::array<unsigned char, 256> kinds{};
  for (unsigned byte = 0; byte < kinds.size(); ++byte) {
    const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    if (letter || byte == '_' || byte == '.' || byte == '$' || byte > 0x7F) {
      kinds[byte] = name_start | name_part;
    } else if (byte >= '0' && byte <= '9') {
      kinds[byte] = name_part;
    }
  }
  return kinds;
}

unsigned char kind_of(char c) {
  constexpr std::array<unsigned char, 256> byte_kinds = make_byte_kinds();
  return byte_kinds[static_cast<unsigned char>(c)];
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool is_assembler_symbol_name(std::string_view name) {
  return !name.empty() && (kind_of(name.front()) & name_start) != 0 &&
         std::all_of(name.begin() + 1, name.end(), [](char c) { return kind_of(c) != other; });
}

bool is_hex_digits(std::string_view digits) {
  return !digits.empty() && std::all_of(digits.begin(), digits.end(), is_hex_digit);
}
