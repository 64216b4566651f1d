#include "convert/entry_conversion.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Bit i is set when byte i of the eight at `bytes` is a space. Eight bytes are tested at once:
// a space becomes a zero byte, and each zero byte's flag is gathered into one bit.
unsigned space_bits(const char* bytes) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, bytes, sizeof word);
  } else {
    for (int i = 0; i < 8; ++i) {
      word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    }
  }
  constexpr std::uint64_t low_seven_bits = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t differences = word ^ 0x2020202020202020ULL;
  const std::uint64_t non_zero = ((differences & low_seven_bits) + low_seven_bits) | differences;
  const std::uint64_t zero_flags = (~non_zero & ~low_seven_bits) >> 7;
  return static_cast<unsigned>((zero_flags * 0x0102040810204080ULL) >> 56);
}

std::string_view trim_spaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string_view pointer_name_of(std::string_view line) {
  // The search starts at the line's start, not at the ';'.
  const std::size_t pointer = line.find("(*");
  if (pointer == npos) {
    return {};
  }
  const std::string_view rest = line.substr(pointer + 2);
  // A plain scan: find_first_of would search the set once for every byte.
  const auto end =
      std::find_if(rest.begin(), rest.end(), [](char c) { return c == '(' || c == ')'; });
  return trim_spaces(rest.substr(0, static_cast<std::size_t>(end - rest.begin())));
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_odd_hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return (c - '0') % 2 == 1;
  }
  const char upper = ascii_upper(c);
  return upper == 'B' || upper == 'D' || upper == 'F';
}

// The position just after the last space of the text, or 0 when it has none. A name is a dozen
// bytes or more: looking at eight at a time from the end finds its start sooner.
std::size_t last_space_end(std::string_view text) {
  std::size_t end = text.size();
  for (; end >= 8; end -= 8) {
    if (const unsigned spaces = space_bits(text.data() + end - 8); spaces != 0) {
      return end - 8 + static_cast<std::size_t>(std::bit_width(spaces));
    }
  }
  for (; end != 0; --end) {
    if (text[end - 1] == ' ') {
      return end;
    }
  }
  return 0;
}

}  // namespace

std::string_view value_field_of(std::string_view line) {
  constexpr std::size_t value_length = 8;
  // Most lines have their first fields within their first 16 bytes: find the three positions
  // there from a mask of the spaces, and fall back to scanning when one is further on.
  if (line.size() >= 16) {
    const unsigned spaces = space_bits(line.data()) | space_bits(line.data() + 8) << 8;
    const auto first_space = static_cast<unsigned>(std::countr_zero(spaces));
    const unsigned second_field_at_or_after = first_space < 16 ? 0xFFFFU & (~0U << first_space) : 0;
    const unsigned second_fields = ~spaces & second_field_at_or_after;
    if (second_fields != 0) {
      const auto second_field = static_cast<unsigned>(std::countr_zero(second_fields));
      const unsigned value_spaces = spaces & (~0U << second_field);
      if (value_spaces != 0) {
        return line.substr(static_cast<std::size_t>(std::countr_zero(value_spaces)) + 1,
                           value_length);
      }
    }
  }
  const std::size_t first_space = line.find(' ');
  std::size_t second_field = first_space;
  while (second_field < line.size() && line[second_field] == ' ') {
    ++second_field;
  }
  const std::size_t value_space = line.find(' ', second_field);
  if (value_space == npos) {
    return line.substr(0, value_length);
  }
  return line.substr(value_space + 1, value_length);
}

std::string_view symbol_name_of(std::string_view line) {
  const std::size_t comment = line.find(';');
  const std::size_t paren = comment == npos ? npos : line.find('(', comment);
  if (paren != npos && paren + 1 < line.size() && line[paren + 1] == '*') {
    return pointer_name_of(line);
  }
  std::string_view head = line.substr(0, paren);
  head = head.substr(0, head.find_last_not_of(' ') + 1);
  head.remove_prefix(last_space_end(head));
  // "void *Alloc(int n)" declares Alloc; the asterisk belongs to the return type.
  head.remove_prefix(std::min(head.find_first_not_of('*'), head.size()));
  return head;
}

std::string extract_value_field(std::string_view line) { return std::string(value_field_of(line)); }

std::size_t copy_address_digits(std::string_view value_field, char* out) {
  const std::size_t length = value_field.size() / 2 * 2;
  // Pairs come from the end, so an odd first character is left out.
  for (std::size_t pair = 0; pair < length; pair += 2) {
    out[pair] = value_field[value_field.size() - pair - 2];
    out[pair + 1] = value_field[value_field.size() - pair - 1];
  }
  // Every odd digit, in either case, is one above the even digit that clears its lowest bit.
  if (length != 0 && is_odd_hex_digit(out[length - 1])) {
    --out[length - 1];
  }
  return length;
}

std::string convert_address(std::string_view value_field) {
  std::string digits(value_field.size(), '\0');
  digits.resize(copy_address_digits(value_field, digits.data()));
  return digits;
}

std::string extract_symbol_name(std::string_view line) { return std::string(symbol_name_of(line)); }

std::string extract_pointer_name(std::string_view line) {
  return std::string(pointer_name_of(line));
}

bool is_skip_marker(std::string_view value_field) {
  constexpr std::string_view skip_marker = "D11BA5ED";
  return value_field.size() == skip_marker.size() &&
         std::equal(value_field.begin(), value_field.end(), skip_marker.begin(),
                    [](char c, char marker) { return ascii_upper(c) == marker; });
}
