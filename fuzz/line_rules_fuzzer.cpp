// Feeds arbitrary bytes to the line rules as one line and checks what must hold for any line.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/assembler_symbol.hpp"
#include "convert/entry_conversion.hpp"
#include "convert/library_reader.hpp"
#include "fuzz/require.hpp"

namespace {

// True when part can be put together from the bytes of source, each used at most as often as it
// occurs there, in any order: "21" is made of "123", "11" is not.
bool is_made_of(std::string_view part, std::string_view source) {
  std::array<std::size_t, 256> counts{};
  for (const char c : source) {
    ++counts.at(static_cast<unsigned char>(c));
  }
  // Each byte uses up one count. A count already at 0 wraps around in the failing test, which does
  // no harm, as all_of stops there.
  return std::all_of(part.begin(), part.end(),
                     [&](char c) { return counts.at(static_cast<unsigned char>(c))-- != 0; });
}

// Undoes the lowering of an odd digit: both lists run in parallel, so '4' at index 2 gives '5' and
// 'a' gives 'b'. Other characters come back unchanged.
char raised(char c) {
  constexpr std::string_view even_digits = "02468ACEace";
  constexpr std::string_view odd_digits = "13579BDFbdf";
  const std::size_t even = even_digits.find(c);
  return even == std::string_view::npos ? c : odd_digits[even];
}

// The rules as they read a byte at a time, for the word-at-a-time code to be held to.
std::string_view plain_value_field(std::string_view line) {
  // Each search that finds nothing is clamped to the line's size, so the next one starts within
  // the line. In "name  x 12345678AB" the three positions are 4, 6 and 7, and the value is
  // "12345678".
  const std::size_t first_space = std::min(line.find(' '), line.size());
  const std::size_t second_field = std::min(line.find_first_not_of(' ', first_space), line.size());
  const std::size_t value_space = std::min(line.find(' ', second_field), line.size());
  // Without a space after the second field, the line's first eight bytes stand in. Otherwise just
  // one space is skipped, and a further one would belong to the value.
  return value_space == line.size() ? line.substr(0, 8) : line.substr(value_space + 1, 8);
}

std::string plain_address(std::string_view value_field) {
  const std::size_t length = value_field.size() / 2 * 2;
  std::string digits;
  // Takes the pairs from the back and drops an odd leading byte: "1234567" gives "67", "45", "23",
  // and the last digit is then lowered, making "674522".
  for (std::size_t pair = length; pair >= 2; pair -= 2) {
    digits += value_field.substr(value_field.size() - length + pair - 2, 2);
  }
  constexpr std::string_view odd_digits = "13579BDFbdf";
  if (!digits.empty() && odd_digits.find(digits.back()) != std::string_view::npos) {
    // In ASCII each listed odd digit directly follows its even neighbour, so one less gives '2'
    // for '3' and 'A' for 'B'.
    --digits.back();
  }
  return digits;
}

bool plain_hex_digits(std::string_view digits) {
  return !digits.empty() &&
         digits.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);

  const std::string_view value_field = extract_value_field(line);
  require(value_field == plain_value_field(line), line);
  require(value_field.size() <= 8, line);
  // Holds for an empty field as well, since an empty string is found at position 0.
  require(line.find(value_field) != std::string::npos, line);

  address_digits buffer{};
  const std::string digits(convert_address(value_field, buffer));
  require(digits == plain_address(value_field), line);
  require(is_hex_digits(digits) == plain_hex_digits(digits), line);
  require(digits.size() == value_field.size() / 2 * 2, line);
  if (!digits.empty()) {
    // The last digit may have been lowered from its odd neighbour; all others are moved only.
    std::string unlowered = digits;
    unlowered.back() = raised(digits.back());
    // Either form may be the true one: "1234" becomes "3412", made of its own bytes, while "2143"
    // becomes "4320", whose 0 only matches once raised back to 1.
    require(is_made_of(digits, value_field) || is_made_of(unlowered, value_field), line);
    require(std::string_view("13579BDFbdf").find(digits.back()) == std::string_view::npos, line);
  }

  require(line.find(extract_symbol_name(line)) != std::string::npos, line);
  require(line.find(extract_pointer_name(line)) != std::string::npos, line);

  // Checked in this direction only: a line that is no entry may still pass every one of these
  // conditions.
  if (is_entry_line(line)) {
    require(!line.empty() && line[0] != '+' && line[0] != ';' && !is_skip_marker(value_field),
            line);
  }
  return 0;
}
