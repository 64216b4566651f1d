#include "convert/entry_conversion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct rule_case {
  std::string input;
  std::string expected;
};

void expect_rule(std::string (*rule)(std::string_view), const std::vector<rule_case>& cases) {
  for (const rule_case& row : cases) {
    EXPECT_EQ(rule(row.input), row.expected) << "for " << row.input;
  }
}

TEST(ExtractValueField, TakesEightCharactersAfterTheSecondField) {
  expect_rule(extract_value_field,
              {
                  {"0000: FFFFFFFF 78563412 ;000: int Sample(void)", "78563412"},
                  {"A    B 78563412 ;int f(void)", "78563412"},  // many spaces between fields
                  {"A B  78563412", " 7856341"},                 // a second space joins the value
                  {"A B 785 ;int f(void)", "785 ;int"},          // a short value takes what follows
                  {"A B 1234", "1234"},                          // the line ends sooner
                  {"0030: FFFFFFFF ", ""},         // ends with the space after field two
                  {"NOSPACESHERE", "NOSPACES"},    // no space at all
                  {"0030: FFFFFFFF", "0030: FF"},  // no space after the second field
                  {"A   ", "A   "},                // only spaces after the first
                  {"   ", "   "},                  // spaces alone
                  {"A\tB 12345678", "A\tB 1234"},  // a tab separates nothing
                  {"", ""},
              });
}

// Every line of up to 18 bytes made of spaces and one other byte: the positions of the spaces
// are all that decide the value field and the name, so this covers every layout of the short
// fields, inside and across the 16 bytes the fast paths look at.
template <typename Check>
void for_every_space_layout(char other, Check check) {
  for (std::size_t length = 0; length <= 18; ++length) {
    for (std::uint32_t layout = 0; layout < (1U << length); ++layout) {
      std::string line(length, other);
      for (std::size_t i = 0; i < length; ++i) {
        if ((layout >> i & 1U) != 0) {
          line[i] = ' ';
        }
      }
      check(line);
    }
  }
}

TEST(ExtractValueField, AgreesWithAPlainScanOnEverySpaceLayout) {
  // The rule spelled out with the plainest searches.
  const auto plain = [](const std::string& line) {
    const std::size_t first_space = line.find(' ');
    const std::size_t second_field = line.find_first_not_of(' ', first_space);
    const std::size_t value_space = line.find(' ', second_field);
    if (first_space == std::string::npos || second_field == std::string::npos ||
        value_space == std::string::npos) {
      return line.substr(0, 8);
    }
    return line.substr(value_space + 1, 8);
  };
  std::size_t disagreements = 0;
  for_every_space_layout('x', [&](const std::string& line) {
    if (extract_value_field(line) != plain(line) && disagreements++ < 5) {
      ADD_FAILURE() << "for \"" << line << "\"";
    }
  });
  EXPECT_EQ(disagreements, 0U);
}

TEST(ExtractSymbolName, AgreesWithAPlainScanOnEverySpaceLayout) {
  // The name of an ordinary declaration: the last word before the '(', without its asterisks.
  const auto plain = [](const std::string& head) {
    const std::size_t end = head.find_last_not_of(' ');
    if (end == std::string::npos) {
      return std::string();
    }
    const std::size_t space = head.rfind(' ', end);
    const std::size_t start = space == std::string::npos ? 0 : space + 1;
    std::string name = head.substr(start, end + 1 - start);
    return name.substr(std::min(name.find_first_not_of('*'), name.size()));
  };
  std::size_t disagreements = 0;
  for (const char other : {'n', '*'}) {
    for_every_space_layout(other, [&](const std::string& head) {
      const std::string line = "A B 11111111 ;" + head + "(void)";
      if (extract_symbol_name(line) != plain(";" + head) && disagreements++ < 5) {
        ADD_FAILURE() << "for \"" << line << "\"";
      }
    });
  }
  EXPECT_EQ(disagreements, 0U);
}

TEST(ConvertAddress, RegroupsPairsFromTheEndAndClearsTheLowestBit) {
  expect_rule(convert_address,
              {
                  {"78563412", "12345678"},
                  {"01234567", "67452300"},  // a final 1 is lowered to 0
                  {"79563412", "12345678"},  // a final 9 is lowered to 8
                  {"7B563412", "1234567A"},
                  {"7D563412", "1234567C"},
                  {"7f563412", "1234567e"},  // lowercase too: the lowest bit is always cleared
                  {"0b000000", "0000000a"},
                  {"0d000000", "0000000c"},
                  {"0G000000", "0000000G"},  // no digit check: other characters pass unchanged
                  {"D11BA5ED", "EDA51BD0"},
                  {"ABCDEFG", "FGDEBC"},  // an odd length drops the first character
                  {"ABC", "BC"},
                  {"A", ""},
                  {"", ""},
                  {"0030: FF", "FF: 3000"},
                  {"NOSPACES", "ESACSPNO"},
              });
}

TEST(ExtractSymbolName, TakesTheDeclaredName) {
  expect_rule(
      extract_symbol_name,
      {
          {"0000: FFFFFFFF 78563412 ;000: int Sample(void)", "Sample"},
          {"0004: FFFFFFFF 79563412 ;001: void (*Handler)(int a)", "Handler"},
          {"0014: FFFFFFFF 7D563412 ;005: char (*Buffer(int n))", "Buffer"},
          {"000C: FFFFFFFF 7B563412 ;003: int Gap (int a)", "Gap"},  // spaces before the '('
          {"0010: FFFFFFFF 78563412 ;004: RamValue", "RamValue"},    // no '(': the last word
          {"A B 11111111 ;int Tail  ", "Tail"},
          {"A B 11111111 ;void *Alloc(int n)", "Alloc"},  // the asterisk is the return type's
          {"A B 11111111 ;char **Names(void)", "Names"},
          {"A B 11111111 ;void (* Lead )(int)", "Lead"},         // spaces around a pointer name go
          {"A B 11111111 ;void (*Open", "Open"},                 // no '(' after the "(*"
          {"A B 11111111 ;void (*", ""},                         // nothing after the "(*"
          {"A B 11111111 ;void Foo(void (*cb)(int))", "Foo"},    // "(*" only among parameters
          {"A B 11111111 ;void ( *Spaced)(int)", ";void"},       // "( *" is no pointer entry
          {"X(*Early) B 11111111 ;void (*Late)(int)", "Early"},  // "(*" searched from the start
          {"A B 11111111 ;int\tTabbed(void)", ";int\tTabbed"},   // a tab separates nothing
          {"A B 11111111 int f(void)", "f(void)"},               // no ';': the last word
          {"NOSPACESHERE", "NOSPACESHERE"},
          {"0030: FFFFFFFF", "FFFFFFFF"},
          {"   ", ""},  // spaces alone give an empty name
          {"", ""},
      });
}

TEST(ExtractPointerName, EndsAtTheFirstParenthesis) {
  expect_rule(extract_pointer_name, {
                                        {"void (*Handler)(int a)", "Handler"},
                                        {"char (*Buffer(int n))", "Buffer"},
                                        {"int plain(void)", ""},  // no "(*" at all
                                    });
}

TEST(IsSkipMarker, MatchesTheMarkerInAnyCase) {
  struct marker_case {
    std::string value_field;
    bool expected;
  };
  const std::vector<marker_case> cases = {
      {"D11BA5ED", true},  {"d11ba5ed", true}, {"D11ba5Ed", true}, {"D11BA5E", false},  // too short
      {"D11BA5EE", false}, {"", false},
  };
  for (const marker_case& row : cases) {
    EXPECT_EQ(is_skip_marker(row.value_field), row.expected) << "for " << row.value_field;
  }
}

}  // namespace
