#include "app/shown_name.hpp"

#include <array>
#include <cstddef>

namespace {

bool is_c0_or_delete(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

bool is_continuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

unsigned char byte_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// The length of the UTF-8 sequence that starts at `i`, from its lead byte and the continuation
// bytes after it; 0 where none starts there.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  const unsigned char lead = byte_at(text, i);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || i + length > text.size()) {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (!is_continuation(byte_at(text, i + k))) {
      return 0;
    }
  }
  return length;
}

// A character that steers the terminal or the text around it: a C1 control (U+0080 to
// U+009F, C2 80 to C2 9F), or a direction control, which reorders the words after it (U+202A
// to U+202E, E2 80 AA to AE; U+2066 to U+2069, E2 81 A6 to A9).
bool is_control_character(std::string_view text, std::size_t i, std::size_t length) {
  const unsigned char second = byte_at(text, i + 1);
  if (length == 2) {
    return byte_at(text, i) == 0xC2 && second <= 0x9F;
  }
  if (length != 3 || byte_at(text, i) != 0xE2) {
    return false;
  }
  const unsigned char third = byte_at(text, i + 2);
  return (second == 0x80 && third >= 0xAA && third <= 0xAE) ||
         (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

constexpr std::string_view hex = "0123456789ABCDEF";

void print_escaped(unsigned char byte, void (*print_text)(std::string_view)) {
  constexpr std::string_view named = "\a\b\t\n\v\f\r";
  constexpr std::string_view letters = "abtnvfr";
  if (const std::size_t known = named.find(static_cast<char>(byte));
      known != std::string_view::npos) {
    const std::array<char, 2> escape = {'\\', letters[known]};
    print_text({escape.data(), escape.size()});
    return;
  }
  const std::array<char, 4> escape = {'\\', 'x', hex[byte >> 4U], hex[byte & 0xFU]};
  print_text({escape.data(), escape.size()});
}

// As C writes a character by its number: \u202E.
void print_code_point(std::string_view text, std::size_t i, void (*print_text)(std::string_view)) {
  const unsigned code = (byte_at(text, i) & 0x0FU) << 12U | (byte_at(text, i + 1) & 0x3FU) << 6U |
                        (byte_at(text, i + 2) & 0x3FU);
  const std::array<char, 6> escape = {'\\',
                                      'u',
                                      hex[code >> 12U],
                                      hex[(code >> 8U) & 0xFU],
                                      hex[(code >> 4U) & 0xFU],
                                      hex[code & 0xFU]};
  print_text({escape.data(), escape.size()});
}

}  // namespace

void print_name(std::string_view name, void (*print_text)(std::string_view)) {
  std::size_t plain_start = 0;
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char byte = byte_at(name, i);
    const std::size_t length = byte < 0x80 ? 1 : sequence_length(name, i);
    // A byte of a C1 control's range that no sequence holds is read as that control by a
    // terminal that takes 8-bit controls.
    const bool lone_c1 = length == 0 && byte <= 0x9F;
    const bool control = (length == 1 && is_c0_or_delete(byte)) || lone_c1 ||
                         (length > 1 && is_control_character(name, i, length));
    const std::size_t end = i + (length == 0 ? 1 : length);
    if (!control) {
      i = end;
      continue;
    }
    if (i > plain_start) {
      print_text(name.substr(plain_start, i - plain_start));
    }
    if (length == 3) {
      print_code_point(name, i, print_text);
    } else {
      for (std::size_t k = i; k < end; ++k) {
        print_escaped(byte_at(name, k), print_text);
      }
    }
    plain_start = i = end;
  }
  if (plain_start < name.size()) {
    print_text(name.substr(plain_start));
  }
}
