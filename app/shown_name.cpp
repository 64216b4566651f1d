/*
 * Passes a name on in a single pass, as alternating pieces: stretches without control bytes go out
 * as slices of the name itself, and control bytes as short escapes built on the stack. The pending
 * stretch is printed before each escape, which keeps the order. Both kinds of piece leave through
 * the caller's function, so the same code serves standard output and standard error.
 */
#include "app/shown_name.hpp"

#include <array>
#include <cstddef>

namespace {

bool is_c0_or_delete(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
bool is_c1_at(std::string_view text, std::size_t i) {
  // The length is tested before the next byte is read; a C2 that ends the name counts as plain.
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

void print_escaped(unsigned char byte, void (*print_text)(std::string_view)) {
  constexpr std::string_view named = "\a\b\t\n\v\f\r";
  constexpr std::string_view letters = "abtnvfr";
  constexpr std::string_view hex = "0123456789ABCDEF";
  // The two tables run in parallel: a tab is found at index 2, which gives 't'. NUL is not in the
  // table and comes out as \x00.
  if (const std::size_t known = named.find(static_cast<char>(byte));
      known != std::string_view::npos) {
    const std::array<char, 2> escape = {'\\', letters[known]};
    print_text({escape.data(), escape.size()});
    return;
  }
  const std::array<char, 4> escape = {'\\', 'x', hex[byte >> 4U], hex[byte & 0xFU]};
  print_text({escape.data(), escape.size()});
}

}  // namespace

void print_name(std::string_view name, void (*print_text)(std::string_view)) {
  std::size_t plain_start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    const bool c1 = is_c1_at(name, i);
    if (!c1 && !is_c0_or_delete(byte)) {
      continue;
    }
    if (i > plain_start) {
      print_text(name.substr(plain_start, i - plain_start));
    }
    print_escaped(byte, print_text);
    // The second byte, 80 to 9F, is no control byte by the C0 test, so it must be escaped here or
    // it would join the next plain stretch.
    if (c1) {
      ++i;
      print_escaped(static_cast<unsigned char>(name[i]), print_text);
    }
    plain_start = i + 1;
  }
  if (plain_start < name.size()) {
    print_text(name.substr(plain_start));
  }
}
