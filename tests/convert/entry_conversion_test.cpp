#include "convert/entry_conversion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

struct rule_case {
  std::string input;
  std::string expected;
};

template <typename Rule>
void expect_rule(Rule rule, const std::vector<rule_case>& cases) {
  for (const rule_case& row : cases) {
    EXPECT_EQ(rule(row.input), row.expected) << "for " << row.input;
  }
}

std::string address_of(std::string_view value_field) {
  address_digits digits{};
  return std::string(convert_address(value_field, digits));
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

// Most lines hold the first two fields in their first sixteen bytes, where the edges between
// the fields are found at once; every edge also lies before, on and past that window's end.
TEST(ExtractValueField, FindsTheFieldsWhereverTheirEdgesFall) {
  expect_rule(extract_value_field,
              {
                  {"0000: FFFFFFFF 78563412 ;int f(void)", "78563412"},
                  {"00000: FFFFFFFF 78563412", "78563412"},    // the offsets of larger libraries
                  {"000000: FFFFFFFF 78563412", "78563412"},   // first space at 7
                  {"0000000: FFFFFFFF 78563412", "78563412"},  // first space at 8
                  {"0000000 FFFFFFFF 1", "1"},                 // the value space at 16
                  {"0000000 FFFFFFFF", "0000000 "},            // no value space: 16 bytes
                  {"0000: FF FFFFF 78563412", "FFFFF 78"},     // a second field of two bytes
                  {"0000: FFFFFFFF078563412", "0000: FF"},     // no space after eight bytes
                  {"0000:FFFFFFFFFF 78563412 ;int f(void)", ";int f(v"},  // first space at 15
                  {"0000: FFFFFFFFF 78563412", "78563412"},               // value space at 15
                  {"0000: FFFFFFFFFF 78563412", "78563412"},              // value space at 16
                  {"0000: FFFFFFFFFFFFFFFFFFFF 78563412", "78563412"},    // past the window
                  {"00000000000000: B 78563412", "78563412"},             // first space at 15
                  {"0000000000000000: B 78563412", "78563412"},           // first space at 17
                  {"0000000000000000000000000 B 78563412", "78563412"},   // no space in 16
                  {"A               B 78563412", "78563412"},             // spaces to 15
                  {"A                B 78563412", "78563412"},            // spaces past it
                  {"A                              B 78563412", "78563412"},
                  {"A B 78563412 ;int f(void)", "78563412"},         // all three edges early
                  {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "AAAAAAAA"},   // no space at all
                  {"A                               ", "A       "},  // only spaces after A
                  {"A B                             ", "        "},  // nothing after field two
              });
}

TEST(ConvertAddress, RegroupsPairsFromTheEndAndClearsTheLowestBit) {
  expect_rule(address_of,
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
                  {"\xff\x80\x7f 1234", "3412\x7f \xff\x80"},  // any bytes move
                  {"1234567", "674522"},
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
          // A data item's name without its dimensions and closing ';'
          {"A B 11111111 ;int Table[16]", "Table"},
          {"A B 11111111 ;unsigned char Buf[32];", "Buf"},
          {"A B 11111111 ;const char *Name;", "Name"},
          {"A B 11111111 ;int Value;", "Value"},
          {"A B 11111111 ;int Grid[4][4];", "Grid"},
          {"A B 11111111 ;int Table2 [16]", "Table2"},
          {"A B 11111111 ;int Spaced [ 4 ] ; ", "Spaced"},
          {"A B 11111111 ;void (*Handlers[8])(int)", "Handlers"},
          {"A B 11111111 ;void (* Slots [4])(void)", "Slots"},
          {"A B 11111111 ;int Foo(void);", "Foo"},        // a function's ';' was never its name's
          {"A B 11111111 ;int Tail[", "Tail["},           // no closing ']': nothing to leave out
          {"A B 78563412 ;int Broken]", "Broken]"},       // a ']' with no '[' is part of the name
          {"A B 11111111 ;", ";"},                        // the comment's own ';' stays
          {"A B 11111111 ;[16]", ";"},                    // only the comment is cut
          {"A B 11111111 int Table[16];", "Table[16];"},  // no comment, no declaration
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

namespace {

// The name starts after the last space before the '(', wherever it lies: the search back for it
// looks at several bytes at a time, so every length and every place of the spaces is tried.
TEST(ExtractSymbolName, FindsTheLastSpaceWhereverItIs) {
  for (std::size_t before = 0; before < 20; ++before) {
    for (std::size_t length = 1; length < 20; ++length) {
      const std::string name(length, 'n');
      // Built by appending: GCC 12 warns falsely of an overlap in "literal" + std::string.
      std::string line = "A B 11111111 ;";
      line.append(before, 'x').append(" ").append(name).append("(int a b)");
      ASSERT_EQ(extract_symbol_name(line), name) << line;
      // With more spaces before it, and with none in the comment at all.
      line = "A B 1 ; ";
      line.append(before, ' ').append(name).append("(x)");
      ASSERT_EQ(extract_symbol_name(line), name) << line;
      std::string glued = ";";
      glued.append(before, 'y').append(name);
      ASSERT_EQ(extract_symbol_name(glued + "(x)"), glued);
    }
  }
}

}  // namespace
