// Feeds arbitrary bytes as a library file through the reader and the writer, and checks the
// symbol file against a plain line-by-line reading of the same bytes.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/assembler_symbol.hpp"
#include "convert/entry_conversion.hpp"
#include "convert/library_reader.hpp"
#include "convert/symbol_file_writer.hpp"
#include "fuzz/require.hpp"
#include "system/input_file.hpp"

namespace {

struct plain_entry {
  std::string line;
  std::uint64_t number;
  bool operator==(const plain_entry&) const = default;
};

// The entry lines with their line numbers, read the slow and obvious way.
std::vector<plain_entry> plain_entries(const std::string& bytes) {
  // Without a 0x1A byte, find gives npos and substr keeps the whole input. The cut comes first, so
  // the mark below is sought only in text that is kept.
  std::string input = bytes.substr(0, bytes.find('\x1a'));
  if (input.starts_with("\xEF\xBB\xBF")) {
    input.erase(0, 3);
  }
  std::vector<plain_entry> entries;
  std::size_t start = 0;
  // Numbers count every line, entry or not, from 1. The loop stops once start reaches the end, so
  // a final LF opens no further line: "a\nb\n" has two.
  for (std::uint64_t number = 1; start < input.size(); ++number) {
    const std::size_t line_feed = input.find('\n', start);
    // On a last line without LF, npos - start still exceeds what is left, and substr takes the
    // rest.
    std::string line = input.substr(start, line_feed - start);
    // Only one CR directly before the LF belongs to the line end: "ab\r\n" gives "ab", "ab\r\r\n"
    // keeps one CR, and a final "ab\r" without LF keeps its own.
    if (line_feed != std::string::npos && !line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (is_entry_line(line)) {
      entries.push_back({line, number});
    }
    start = line_feed == std::string::npos ? input.size() : line_feed + 1;
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The process number keeps fuzzers running side by side from overwriting each other's files;
  // within one process every input reuses the same folder.
  static const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("tervox-fuzz-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  const std::string library_path = (directory / "lib.vkp").string();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is opened for reading.
  std::ofstream(library_path, std::ios::binary) << bytes;

  const int library = open_input_file(library_path);
  require(library >= 0, bytes);
  library_read read = read_library_entries(library);
  close_input_file(library);
  // UTF-16 and UTF-32 text, marked as such, is refused whole; UTF-32's little-endian mark
  // begins as UTF-16's does.
  using namespace std::literals;
  // The sv suffix keeps the zero bytes in the marks; a plain literal would end at the first of
  // them, and the big-endian mark would then match every input.
  const bool utf32 = bytes.starts_with("\xFF\xFE\0\0"sv) || bytes.starts_with("\0\0\xFE\xFF"sv);
  const bool utf16 = !utf32 && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"));
  require(read.outcome == (utf32   ? read_outcome::utf32
                           : utf16 ? read_outcome::utf16
                                   : read_outcome::read) &&
              read.entries.has_value() == !(utf16 || utf32),
          bytes);
  if (utf16 || utf32) {
    return 0;
  }
  std::optional<entry_list>& entries = read.entries;
  std::vector<plain_entry> read_entries(entries->lines.size());
  line_search search;
  std::transform(entries->lines.begin(), entries->lines.end(), read_entries.begin(),
                 [&](std::string_view line) {
                   // The number is compared along with the text, so a right line reported under a
                   // wrong number fails too.
                   return plain_entry{std::string(line), library_line_of(*entries, line, search)};
                 });
  const std::vector<plain_entry> expected = plain_entries(bytes);
  require(read_entries == expected, bytes);
  // A CR that no LF follows joins two lines, unless it is the text's very last byte.
  const std::string text = bytes.substr(0, bytes.find('\x1a'));
  bool lone_carriage_return = false;
  for (std::size_t i = text.find('\r'); i != std::string::npos; i = text.find('\r', i + 1)) {
    // The bound leaves out a CR that ends the text, also one directly before the 0x1A: "a\rb"
    // counts, "a\r\n" and "a\r" do not.
    lone_carriage_return = lone_carriage_return || (i + 1 < text.size() && text[i + 1] != '\n');
  }
  const bool line_feeds = text.find('\n') != std::string::npos;
  // The two flags exclude each other: text without any LF sets the one on the result, text with an
  // LF the one on the entries.
  require(read.only_lone_carriage_returns == (!line_feeds && lone_carriage_return) &&
              entries->lone_carriage_returns == (line_feeds && lone_carriage_return),
          bytes);
  // The lines an assembler would refuse, by the rules' own words.
  std::vector<std::uint64_t> refused;
  for (const plain_entry& entry : expected) {
    address_digits digits{};
    const std::string_view name = extract_symbol_name(entry.line);
    // A line goes in once however many rules it breaks, so the size can be held against
    // warning_count. A CR left inside an entry counts only when the text has both an LF and a lone
    // CR.
    if (!is_assembler_symbol_name(name) || reserved_assembler_name(name) != reserved_name::none ||
        !is_hex_digits(convert_address(extract_value_field(entry.line), digits)) ||
        (line_feeds && lone_carriage_return && entry.line.find('\r') != std::string::npos)) {
      refused.push_back(entry.number);
    }
  }
  // Taken now, because the entries are moved into the writer below.
  const std::size_t entry_count = entries->lines.size();
  const write_result written =
      write_symbol_file(paths_of_library(library_path), *std::move(entries), 3);
  // The limit of 3 cuts the kept warnings but not their count: five refused lines must give a
  // count of 5 and 3 warnings.
  require(written.outcome == write_outcome::written && written.warning_count == refused.size() &&
              written.warnings.size() == std::min<std::size_t>(3, refused.size()),
          bytes);
  for (std::size_t i = 0; i < written.warnings.size(); ++i) {
    require(written.warnings[i].library_line == refused[i], bytes);
  }

  std::ifstream symbol_file(directory / "lib.asm", std::ios::binary);
  const std::string symbols{std::istreambuf_iterator<char>(symbol_file),
                            std::istreambuf_iterator<char>()};
  // Entry lines hold no LF, so every CR LF ends exactly one symbol line.
  std::size_t line_count = 0;
  std::size_t start = 0;
  for (std::size_t end = symbols.find("\r\n"); end != std::string::npos;
       end = symbols.find("\r\n", start)) {
    // The next LF after start must be the one of this CR LF, so a bare LF inside a symbol line
    // fails here.
    require(symbols.find('\n', start) == end + 1, bytes);
    ++line_count;
    start = end + 2;
  }
  // Bytes after the last CR LF would leave start short of the end. With no entries the file must
  // be empty, and both are 0.
  require(start == symbols.size(), bytes);
  require(line_count == entry_count, bytes);
  require(symbols.find('\x1a') == std::string::npos, bytes);
  return 0;
}
