#include "convert/library_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_files.hpp"

namespace {

using namespace std::string_literals;

// The entry lines, copied out of the library's text before it goes.
std::vector<std::string> read_entries_of(const std::string& bytes) {
  const entry_list entries = read_test_library(fresh_test_directory() / "lib.vkp", bytes);
  return {entries.lines.begin(), entries.lines.end()};
}

TEST(ReadLibraryEntries, KeepsEntryLinesInFileOrder) {
  const std::vector<std::string> entries = read_entries_of(
      "A B 11111111 ;int a(void)\r\n"
      "\r\n"  // a blank CR LF line is empty
      "\n"
      "+ A B 11111111 ;int plus(void)\r\n"  // '+' lines are skipped
      "; A B 11111111 ;int semi(void)\n"    // so are ';' lines
      "A B D11BA5ED ;int skipped(void)\n"   // and marked entries, in any case
      "A B d11Ba5eD ;int skipped(void)\n"
      "D11BA5ED\n"                      // the marker also stands in a line's first bytes
      "A B D11BA5E ;int kept(void)\n"   // a value that only starts like the marker
      "A B 22222222 ;int b(void)\rX\n"  // a lone CR stays
      "A B 11111111 ;int a(void)\r\n"   // duplicates stay
      "   \n"                           // spaces alone are an entry
      "\tA B 33333333 ;int c(void)\n"
      "A B 44444444 ;int last(void)\r");  // the last line needs no LF; its CR stays
  const std::vector<std::string> expected = {
      "A B 11111111 ;int a(void)",
      "A B D11BA5E ;int kept(void)",
      "A B 22222222 ;int b(void)\rX",
      "A B 11111111 ;int a(void)",
      "   ",
      "\tA B 33333333 ;int c(void)",
      "A B 44444444 ;int last(void)\r",
  };
  EXPECT_EQ(entries, expected);
}

TEST(ReadLibraryEntries, InputEndsAtCtrlZ) {
  const std::vector<std::string> entries = read_entries_of(
      "A B 11111111 ;int a(void)\n"
      "A B 22222222 ;int b(void)\x1a"
      "\nA B 33333333 ;int c(void)\n");
  const std::vector<std::string> expected = {"A B 11111111 ;int a(void)",
                                             "A B 22222222 ;int b(void)"};
  EXPECT_EQ(entries, expected);
}

TEST(ReadLibraryEntries, ByteOrderMarkAtTheStartBelongsToNoLine) {
  struct bom_case {
    std::string bytes;
    std::vector<std::string> entries;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<bom_case> cases = {
      {bom + "; exported by an editor\r\nA B 11111111 ;int a(void)\r\n",
       {"A B 11111111 ;int a(void)"}},
      {bom + "A B 11111111 ;int a(void)\r\n", {"A B 11111111 ;int a(void)"}},
      {bom, {}},
      {bom + "\r\n", {}},
      // Anywhere else the marker is ordinary bytes of its line.
      {"A B 11111111 ;int a(void)\n" + bom + "; no comment\n",
       {"A B 11111111 ;int a(void)", bom + "; no comment"}},
      {bom + bom + ";x\n", {bom + ";x"}},
      {"\xEF\xBB;x\n", {"\xEF\xBB;x"}},  // only the whole marker counts
  };
  for (const bom_case& row : cases) {
    EXPECT_EQ(read_entries_of(row.bytes), row.entries) << "for " << row.bytes;
  }
}

TEST(ReadLibraryEntries, PassesNulAndHighBytesThrough) {
  const std::string line = "A B 11111111 ;int \0\xff\x80(void)"s;
  EXPECT_EQ(read_entries_of(line + "\n"), std::vector<std::string>{line});
}

TEST(ReadLibraryEntries, JoinsLinesThatCrossReadBlocks) {
  // A first line ending just where a read block of 1 MiB ends, its CR and LF split apart, then
  // lines spread over several blocks.
  const std::string prefix = "A B 11111111 ;";
  const std::string first = prefix + std::string((1 << 20) - 1 - prefix.size(), 'x');
  const std::string second = prefix + std::string(3 << 20, 'y');
  const std::vector<std::string> entries =
      read_entries_of(first + "\r\n" + second + "\r\nA B 22222222 ;z\r\n");
  const std::vector<std::string> expected = {first, second, "A B 22222222 ;z"};
  EXPECT_EQ(entries, expected);
}

TEST(ReadLibraryEntries, EmptyFileGivesNoEntries) { EXPECT_TRUE(read_entries_of("").empty()); }

// Saved as "Unicode" by a Windows editor: UTF-16 with its mark, in either byte order, is
// refused rather than read as bytes. A UTF-8 mark, or the same bytes later on, is no such mark.
TEST(ReadLibraryEntries, RefusesUtf16Text) {
  // The bytes of the file, and whether they are refused as UTF-16.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"\xFF\xFE"
       "A\0 \0B\0"s,
       true},
      {"\xFE\xFF"
       "\0A\0 \0B"s,
       true},
      {"\xFF\xFE", true},
      // UTF-16 whose first character's low byte is 0: the mark and one zero byte are not
      // UTF-32's mark
      {"\xFF\xFE\x00\x4E"
       "A\0"s,
       true},
      {"\xEF\xBB\xBF"
       "A B 11111111 ;int a(void)\r\n",
       false},
      {"A B 11111111 ;int \xFF\xFE(void)\r\n", false},
      {"\xFF", false},
  };
  for (const auto& [bytes, utf16] : cases) {
    const auto path = fresh_test_directory() / "lib.vkp";
    write_file(path, bytes);
    const library_read read = read_library_file(path);
    EXPECT_EQ(read.outcome == read_outcome::utf16, utf16) << testing::PrintToString(bytes);
    EXPECT_EQ(read.entries.has_value(), !utf16) << testing::PrintToString(bytes);
  }
}

}  // namespace

namespace {

std::vector<std::uint64_t> line_numbers_of(const std::string& bytes) {
  const entry_list entries = read_test_library(fresh_test_directory() / "lib.vkp", bytes);
  std::vector<std::uint64_t> numbers(entries.lines.size());
  line_search search;
  std::transform(entries.lines.begin(), entries.lines.end(), numbers.begin(),
                 [&](std::string_view line) { return library_line_of(entries, line, search); });
  return numbers;
}

// Warnings name a library line: every line counts, skipped or not, and a line carried into the
// next block keeps its number; a byte-order mark and a lone CR end no line.
TEST(LibraryLineOf, CountsEveryLineFeedBeforeTheEntry) {
  const std::string entry = "A B 11111111 ;int a(void)";
  const std::string long_comment = ";" + std::string(std::size_t{3} << 20, 'x');
  EXPECT_EQ(line_numbers_of("\xEF\xBB\xBF; c\r\n" + entry + "\r\n\r\n+ g\n" + entry + "\r" + entry +
                            "\n"),
            (std::vector<std::uint64_t>{2, 5}));
  EXPECT_EQ(line_numbers_of(entry + "\n" + long_comment + "\n" + entry + "\n" + long_comment +
                            "\n\n" + entry),
            (std::vector<std::uint64_t>{1, 3, 6}));
}

}  // namespace
