// Feeds arbitrary bytes as a library file through the reader and the writer, and checks the
// symbol file against a plain line-by-line reading of the same bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/library_reader.hpp"
#include "convert/symbol_file_writer.hpp"
#include "fuzz/require.hpp"

namespace {

// The entry lines, read the slow and obvious way.
std::vector<std::string> plain_entries(const std::string& bytes) {
  std::string input = bytes.substr(0, bytes.find('\x1a'));
  if (input.starts_with("\xEF\xBB\xBF")) {
    input.erase(0, 3);
  }
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start < input.size()) {
    const std::size_t line_feed = input.find('\n', start);
    std::string line = input.substr(start, line_feed - start);
    if (line_feed != std::string::npos && !line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (is_entry_line(line)) {
      entries.emplace_back(line);
    }
    start = line_feed == std::string::npos ? input.size() : line_feed + 1;
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("tervox-fuzz-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  const std::string library_path = (directory / "lib.vkp").string();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(library_path, std::ios::binary) << bytes;

  library_read read = read_library_entries(library_path);
  // UTF-16 and UTF-32 text, marked as such, is refused whole; UTF-32's little-endian mark
  // begins as UTF-16's does.
  using namespace std::literals;
  const bool utf32 = bytes.starts_with("\xFF\xFE\0\0"sv) || bytes.starts_with("\0\0\xFE\xFF"sv);
  const bool utf16 = !utf32 && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"));
  require(
      read.utf16 == utf16 && read.utf32 == utf32 && read.entries.has_value() == !(utf16 || utf32),
      bytes);
  if (utf16 || utf32) {
    return 0;
  }
  std::optional<entry_list>& entries = read.entries;
  require(std::vector<std::string>(entries->lines.begin(), entries->lines.end()) ==
              plain_entries(bytes),
          bytes);
  const std::size_t entry_count = entries->lines.size();
  require(write_symbol_file(library_path, *std::move(entries)).outcome == write_outcome::written,
          bytes);

  std::ifstream symbol_file(directory / "lib.asm", std::ios::binary);
  const std::string symbols{std::istreambuf_iterator<char>(symbol_file),
                            std::istreambuf_iterator<char>()};
  // Entry lines hold no LF, so every CR LF ends exactly one symbol line.
  std::size_t line_count = 0;
  std::size_t start = 0;
  for (std::size_t end = symbols.find("\r\n"); end != std::string::npos;
       end = symbols.find("\r\n", start)) {
    require(symbols.find('\n', start) == end + 1, bytes);
    ++line_count;
    start = end + 2;
  }
  require(start == symbols.size(), bytes);
  require(line_count == entry_count, bytes);
  require(symbols.find('\x1a') == std::string::npos, bytes);
  return 0;
}
