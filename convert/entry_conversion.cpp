#include "convert/entry_conversion.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t npos = std::string_view::npos;

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

constexpr std::uint64_t ones = 0x0101010101010101U;
constexpr std::uint64_t high_bits = 0x80U * ones;

// The spaces among eight bytes: the high bit of each byte that is a space, and no other bit.
// After the XOR a space is a zero byte, and only a zero byte keeps no bit after the sum; no sum
// carries into the next byte, so every byte's answer is exact.
std::uint64_t spaces_in(const char* bytes) {
  constexpr std::uint64_t low_bits = 0x7FU * ones;
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  const std::uint64_t differences = word ^ (' ' * ones);
  return ~(((differences & low_bits) + low_bits) | differences | low_bits);
}

// The position of the last space in the text. Eight bytes at a time from the end where the
// bytes lie in memory in the order of their significance, as on every processor the tool is
// built for: the name before a declaration's '(' is found on every line, and a byte-by-byte
// search back to its start cost more than the rest of the name's rule.
std::size_t find_last_space(std::string_view text) {
  std::size_t end = text.size();
  if constexpr (std::endian::native == std::endian::little) {
    for (; end >= sizeof(std::uint64_t); end -= sizeof(std::uint64_t)) {
      const std::uint64_t found = spaces_in(text.data() + end - sizeof(std::uint64_t));
      if (found != 0) {
        // The last byte in the text is the word's most significant one.
        return end - sizeof(std::uint64_t) +
               static_cast<std::size_t>(63 - std::countl_zero(found)) / 8;
      }
    }
  }
  return text.substr(0, end).rfind(' ');
}

// The position of the first byte from `from` on that is a space (or, with `space` false, that is
// none), or the text's size. Eight bytes at a time, as above: the fields before the value are
// crossed on every line, and a byte at a time cost more than all the rest of the rules.
std::size_t find_space_edge(std::string_view text, std::size_t from, bool space) {
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t flip = space ? 0 : high_bits;
    for (; text.size() - from >= sizeof(std::uint64_t); from += sizeof(std::uint64_t)) {
      const std::uint64_t found = spaces_in(text.data() + from) ^ flip;
      if (found != 0) {
        // The first byte in the text is the word's least significant one.
        return from + static_cast<std::size_t>(std::countr_zero(found)) / 8;
      }
    }
  }
  while (from < text.size() && (text[from] == ' ') != space) {
    ++from;
  }
  return from;
}

constexpr std::size_t edge_window = 2 * sizeof(std::uint64_t);
// A bit past the window's, set in every mask below, so that no edge found there reads as
// found inside it.
constexpr std::uint32_t window_end = std::uint32_t{1} << edge_window;

// The high bits of a word's bytes gathered into its lowest eight bits, the first byte's
// lowest: the multiplication moves each to its place, and no two products meet or carry.
std::uint32_t gathered_high_bits(std::uint64_t high_bits_only) {
  constexpr std::uint64_t gather = 0x0102040810204080U;
  return static_cast<std::uint32_t>(((high_bits_only >> 7) * gather) >> 56);
}

// The spaces among sixteen bytes, from their two words' spaces, a bit each, the first byte's
// lowest.
std::uint32_t spaces_of_window(std::uint64_t first_spaces, std::uint64_t second_spaces) {
  return gathered_high_bits(first_spaces) | (gathered_high_bits(second_spaces) << 8U);
}

// The second field as nearly every library writes it, "FFFFFFFF": eight bytes, after the
// offset's single space and before the value's.
constexpr std::size_t usual_second_field = 8;

// Where the value starts when the first space lies in the line's first eight bytes and the
// second field follows it in its usual form, or 0 when it does not: "0000: FFFFFFFF 78563412",
// and the longer offsets of libraries past 16,384 entries, take no walk over the edges. The
// line holds sixteen bytes at least.
std::size_t usual_value_start(std::string_view line, std::uint64_t first_spaces) {
  const auto first_space = static_cast<std::size_t>(std::countr_zero(first_spaces)) / 8;
  const std::size_t value_space = first_space + 1 + usual_second_field;
  if (first_spaces == 0 || value_space >= line.size() || line[value_space] != ' ' ||
      spaces_in(line.data() + first_space + 1) != 0) {
    return 0;
  }
  return value_space + 1;
}

// The first position from `from` on whose bit is set in `window_bits`, while it lies in the
// window, or else the first edge after it.
std::size_t next_edge(std::string_view text, std::size_t from, std::uint32_t window_bits,
                      bool space) {
  if (from < edge_window) {
    const auto found =
        static_cast<std::size_t>(std::countr_zero((window_bits | window_end) >> from << from));
    if (found < edge_window) {
      return found;
    }
    from = edge_window;
  }
  return find_space_edge(text, from, space);
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// 1 for an odd hexadecimal digit in either case, 0 for any other byte. Worked out without a
// branch: odd and even digits come in no order that a predictor could learn.
unsigned odd_hex_digit_bit(char c) {
  const auto code = static_cast<unsigned char>(c);
  const auto decimal = static_cast<unsigned>(static_cast<unsigned>(code - '0') < 10U);
  const auto letter = static_cast<unsigned>(static_cast<unsigned>((code | 0x20U) - 'a') < 6U);
  // '0' is even and 'a' and 'A' are odd, so the lowest bit tells either kind's parity.
  const unsigned low_bit = code & 1U;
  return (decimal & low_bit) | (letter & (low_bit ^ 1U));
}

// A data item's declaration ends in its array dimensions, often followed by a ';', and neither
// is part of its name: "int Grid[4][4];" declares Grid. Only the declaration, from
// `declaration_start` on, is looked at.
std::string_view without_data_item_suffix(std::string_view head, std::size_t declaration_start) {
  const auto drop_spaces = [&] {
    while (head.size() > declaration_start && head.back() == ' ') {
      head.remove_suffix(1);
    }
  };
  drop_spaces();
  if (head.size() > declaration_start && head.back() == ';') {
    head.remove_suffix(1);
    drop_spaces();
  }
  while (head.size() > declaration_start && head.back() == ']') {
    const std::size_t open = head.rfind('[');
    if (open == npos || open < declaration_start) {
      break;
    }
    head.remove_suffix(head.size() - open);
    drop_spaces();
  }
  return head;
}

}  // namespace

std::string_view extract_value_field(std::string_view line) {
  constexpr std::size_t value_length = 8;
  std::size_t first_space = 0;
  std::size_t second_field = 0;
  std::size_t value_space = 0;
  if (std::endian::native == std::endian::little && line.size() >= edge_window) {
    // The first two fields fit in the first sixteen bytes on nearly every line, and on most
    // the second has its usual width.
    const std::uint64_t first_spaces = spaces_in(line.data());
    if (const std::size_t value_start = usual_value_start(line, first_spaces); value_start != 0) {
      return line.substr(value_start, value_length);
    }
    const std::uint64_t second_spaces = spaces_in(line.data() + sizeof(std::uint64_t));
    const std::uint32_t spaces = spaces_of_window(first_spaces, second_spaces);
    const std::uint32_t others = ~spaces & (window_end - 1);
    first_space = next_edge(line, 0, spaces, true);
    second_field = next_edge(line, first_space, others, false);
    value_space = next_edge(line, second_field, spaces, true);
  } else {
    first_space = find_space_edge(line, 0, true);
    second_field = find_space_edge(line, first_space, false);
    value_space = find_space_edge(line, second_field, true);
  }
  if (value_space == line.size()) {
    return line.substr(0, value_length);
  }
  return line.substr(value_space + 1, value_length);
}

std::string_view convert_address(std::string_view value_field, address_digits& digits) {
  const std::size_t length = std::min(value_field.size(), digits.size()) / 2 * 2;
  const std::string_view field = value_field.substr(value_field.size() - length);
  if (std::endian::native == std::endian::little && length == digits.size()) {
    // Nearly every value has all eight digits: its four pairs, each two bytes of one word,
    // change places in the word at once.
    std::uint64_t word = 0;
    std::memcpy(&word, field.data(), sizeof word);
    constexpr std::uint64_t odd_pairs = 0xFFFF0000FFFF0000U;
    word = std::rotr(word, 32);
    word = ((word & odd_pairs) >> 16U) | ((word & ~odd_pairs) << 16U);
    std::memcpy(digits.data(), &word, sizeof word);
  } else {
    // Pairs come from the end, so an odd first character is left out.
    for (std::size_t pair = 0; pair < length; pair += 2) {
      digits[pair] = field[length - pair - 2];
      digits[pair + 1] = field[length - pair - 1];
    }
  }
  // Every odd digit, in either case, is one above the even digit that clears its lowest bit.
  if (length != 0) {
    char& last = digits[length - 1];
    last = static_cast<char>(static_cast<unsigned char>(last) - odd_hex_digit_bit(last));
  }
  return {digits.data(), length};
}

std::string_view extract_symbol_name(std::string_view line) {
  const std::size_t comment = line.find(';');
  const std::size_t paren = comment == npos ? npos : line.find('(', comment);
  if (paren != npos && paren + 1 < line.size() && line[paren + 1] == '*') {
    return extract_pointer_name(line);
  }
  // Back from the '(' past the trailing spaces, then to the space before the name.
  std::string_view head = line.substr(0, paren);
  if (comment != npos && paren == npos) {
    head = without_data_item_suffix(head, comment + 1);
  }
  while (!head.empty() && head.back() == ' ') {
    head.remove_suffix(1);
  }
  if (const std::size_t space = find_last_space(head); space != npos) {
    head.remove_prefix(space + 1);
  }
  // "void *Alloc(int n)" declares Alloc; the asterisk belongs to the return type.
  while (!head.empty() && head.front() == '*') {
    head.remove_prefix(1);
  }
  return head;
}

std::string_view extract_pointer_name(std::string_view line) {
  // The search starts at the line's start, not at the ';'.
  const std::size_t pointer = line.find("(*");
  if (pointer == npos) {
    return {};
  }
  const std::string_view rest = line.substr(pointer + 2);
  // A plain scan: find_first_of would search the set once for every byte. An array of
  // pointers, "(*Handlers[8])", declares Handlers.
  const auto end = std::find_if(rest.begin(), rest.end(),
                                [](char c) { return c == '(' || c == ')' || c == '['; });
  return trim_spaces(rest.substr(0, static_cast<std::size_t>(end - rest.begin())));
}

bool is_skip_marker(std::string_view value_field) {
  constexpr std::string_view skip_marker = "D11BA5ED";
  return value_field.size() == skip_marker.size() &&
         std::equal(value_field.begin(), value_field.end(), skip_marker.begin(),
                    [](char c, char marker) { return ascii_upper(c) == marker; });
}
