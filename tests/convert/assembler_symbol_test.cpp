#include "convert/assembler_symbol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::literals;

struct row {
  std::string_view text;
  bool taken;
};

TEST(IsAssemblerSymbolName, TakesGnuAsNames) {
  const std::vector<row> rows = {
      {"Sample", true},
      {"_start", true},
      {".L1", true},           // a local label is a name too
      {"$x", true},            // '$' may start a name
      {"a9$._", true},         // digits, '$', '.' and '_' after the first byte
      {"Na\xc3\xafve", true},  // UTF-8 bytes are name bytes
      {"", false},             // nothing to name
      {"9lives", false},       // a digit first is a number
      {";", false},            // a bare comment
      {"Handler)", false},     // a parenthesis
      {"a-b", false},          // an operator
      {"a b", false},          // a space ends the name
      {"a\rb", false},         // a lone CR
      {"A\0B"sv, false},       // UTF-16 text
      {"\x7f", false},         // DEL
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(r.text)));
    EXPECT_EQ(is_assembler_symbol_name(r.text), r.taken);
  }
}

TEST(IsHexDigits, TakesOneHexDigitOrMore) {
  const std::vector<row> rows = {
      {"1234567A", true},   {"1234567e", true},  // either case
      {"345678", true},                          // fewer than eight digits are still a number
      {"", false},    // "0x" alone reads as 0, which the library never said
      {"  ", false},  // spaces
      {"FF:\t1000", false}, {"1234567G", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(r.text)));
    EXPECT_EQ(is_hex_digits(r.text), r.taken);
  }
}

}  // namespace

namespace {

// Each byte at each place, in names and addresses of every length up to three words, beside the
// bytes that bound each range of the rule.
TEST(IsAssemblerSymbolName, LooksAtEveryByteOfAnyLength) {
  constexpr std::string_view taken = "AZaz09_.$\x80\xff";
  constexpr std::string_view refused = "@[`{/:-+ \t\r\x7f\x01";
  for (std::size_t length = 2; length <= 24; ++length) {
    for (std::size_t place = 1; place < length; ++place) {
      for (const char c : taken) {
        std::string name(length, 'n');
        name[place] = c;
        ASSERT_TRUE(is_assembler_symbol_name(name)) << testing::PrintToString(name);
      }
      for (const char c : refused) {
        std::string name(length, 'n');
        name[place] = c;
        ASSERT_FALSE(is_assembler_symbol_name(name)) << testing::PrintToString(name);
      }
      std::string with_nul(length, 'n');
      with_nul[place] = '\0';
      ASSERT_FALSE(is_assembler_symbol_name(with_nul)) << place;
    }
  }
}

TEST(IsHexDigits, LooksAtEveryByteOfAnyLength) {
  constexpr std::string_view taken = "09afAF";
  constexpr std::string_view refused = "/:`g@G \x80\xb0\xe6";
  for (std::size_t length = 1; length <= 24; ++length) {
    for (std::size_t place = 0; place < length; ++place) {
      for (const char c : taken) {
        std::string digits(length, '5');
        digits[place] = c;
        ASSERT_TRUE(is_hex_digits(digits)) << testing::PrintToString(digits);
      }
      for (const char c : refused) {
        std::string digits(length, '5');
        digits[place] = c;
        ASSERT_FALSE(is_hex_digits(digits)) << testing::PrintToString(digits);
      }
    }
  }
}

}  // namespace
