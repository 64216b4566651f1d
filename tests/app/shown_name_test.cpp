// Names as messages show them: every control escaped, every other byte as it stands.
#include "app/shown_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::literals;

std::string shown(std::string_view name) {
  static std::string printed;
  printed.clear();
  print_name(name, [](std::string_view text) { printed += text; });
  return printed;
}

TEST(PrintName, EscapesEveryControlAndNothingElse) {
  struct row {
    std::string_view name;
    std::string_view shown;
  };
  const std::vector<row> rows = {
      {"plain.vkp", "plain.vkp"},
      {"\x1f|\x20|\x7e|\x7f", "\\x1F| |~|\\x7F"},                        // the ends of C0, and DEL
      {"\n\t\r\a\b\v\f", R"(\n\t\r\a\b\v\f)"},                           // C's own letters
      {"\xc2\x80|\xc2\x9f|\xc2\xa0", "\\xC2\\x80|\\xC2\\x9F|\xc2\xa0"},  // U+0080, U+009F, U+00A0
      {"end\xc2\x9b", "end\\xC2\\x9B"},  // a C1 control at the name's end
      {"\xc2"
       "A|\xc2\x7f",
       "\xc2"
       "A|\xc2\\x7F"},  // C2 before ASCII, and before DEL
      {"\x9b"
       "2J|\x9d|\x80",
       R"(\x9B2J|\x9D|\x80)"},  // C1 bytes that no sequence holds
      {"\x9f|\xc0\x80|\xc1\x9f",
       "\\x9F|\xc0\\x80|\xc1\\x9F"},  // the last C1 byte; overlong leads start nothing
      {"\xa0\xbf", "\xa0\xbf"},       // other lone bytes stay
      {"caf\xe9", "caf\xe9"},         // Latin-1 stays
      {"a\xe2\x80\xaeTXT.vkp", "a\\u202ETXT.vkp"},  // right-to-left override
      {"\xe2\x80\xaa\xe2\x80\xad\xe2\x81\xa6\xe2\x81\xa9",
       R"(\u202A\u202D\u2066\u2069)"},  // the other direction controls
      {"\xe2\x80\xa9|\xe2\x80\xaf|\xe2\x81\xa5|\xe2\x81\xaa",
       "\xe2\x80\xa9|\xe2\x80\xaf|\xe2\x81\xa5|\xe2\x81\xaa"},  // their neighbours stay
      {"\xe2\x80", "\xe2\\x80"},                                // a sequence cut short
      {"\xf0\x9f\x9a\x80", "\xf0\x9f\x9a\x80"},                 // four bytes
      {"nul\0byte"sv, "nul\\x00byte"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(r.name)));
    EXPECT_EQ(shown(r.name), r.shown);
  }
}

}  // namespace
