#include "convert/library_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "convert/entry_conversion.hpp"
#include "system/input_file.hpp"
#include "system/system_error.hpp"

bool is_entry_line(std::string_view line) {
  return !line.empty() && line.front() != '+' && line.front() != ';' &&
         !is_skip_marker(extract_value_field(line));
}

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

using namespace std::literals;

// A Windows editor saves "Unicode" text as UTF-16 with one of these marks first.
bool starts_with_utf16_mark(std::string_view bytes) {
  return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

// UTF-32's little-endian mark begins as UTF-16's does.
bool starts_with_utf32_mark(std::string_view bytes) {
  return bytes.starts_with("\xFF\xFE\0\0"sv) || bytes.starts_with("\0\0\xFE\xFF"sv);
}

// Text for the list to keep, left as it is: every byte of it is written before it is read.
char* keep_text(entry_list& entries, std::size_t size, std::uint64_t first_line) {
  // NOLINTNEXTLINE(modernize-make-unique): make_unique would zero what is about to be filled.
  text_block text(new char[size]);
  entries.text.push_back({std::move(text), size, first_line});
  return entries.text.back().bytes.get();
}

void add_line(entry_list& entries, std::string_view line) {
  if (is_entry_line(line)) {
    entries.lines.push_back(line);
  }
}

struct block_lines {
  // Where the last line starts, which no line feed in the block ends.
  const char* unfinished;
  // Where the input in the block ends: at a Ctrl-Z byte, or at the block's end.
  const char* end;
  bool ended_at_eof_byte;
  // The line feeds found, the CRs searched, and the CRs among them that end a line with its LF.
  std::uint64_t line_count;
  std::uint64_t carriage_returns;
  std::uint64_t cr_lf_ends;
};

// The CRs in the text, counted a run of at most 255 bytes at a time into one byte, a loop the
// compiler makes sixteen bytes wide: every byte of the library passes through here, and a CR
// that ends no line is rare, looked for line by line only once one is known to be there.
std::uint64_t count_carriage_returns(const char* begin, const char* end) {
  constexpr std::size_t run_most = 255;
  std::uint64_t total = 0;
  while (begin != end) {
    const std::size_t run = std::min(run_most, static_cast<std::size_t>(end - begin));
    unsigned char count = 0;
    for (std::size_t i = 0; i < run; ++i) {
      count = static_cast<unsigned char>(count + (begin[i] == '\r' ? 1 : 0));
    }
    total += count;
    begin += run;
  }
  return total;
}

// Adds the whole lines of the block from `line_start` on, searching from `scan` on: the bytes
// before it were searched with the block before, and hold no line end and no Ctrl-Z byte.
block_lines add_block_lines(entry_list& entries, const char* line_start, const char* scan,
                            const char* end) {
  bool ended_at_eof_byte = false;
  if (const void* eof_byte = std::memchr(scan, 0x1A, static_cast<std::size_t>(end - scan))) {
    end = static_cast<const char*>(eof_byte);
    ended_at_eof_byte = true;
  }
  const std::uint64_t carriage_returns = count_carriage_returns(scan, end);
  std::uint64_t line_count = 0;
  std::uint64_t cr_lf_ends = 0;
  while (const void* found = std::memchr(scan, '\n', static_cast<std::size_t>(end - scan))) {
    ++line_count;
    const char* line_feed = static_cast<const char*>(found);
    const bool cr_lf = line_feed != line_start && line_feed[-1] == '\r';
    cr_lf_ends += cr_lf ? 1 : 0;
    add_line(entries,
             std::string_view(line_start, static_cast<std::size_t>(
                                              (cr_lf ? line_feed - 1 : line_feed) - line_start)));
    line_start = scan = line_feed + 1;
  }
  return {line_start, end, ended_at_eof_byte, line_count, carriage_returns, cr_lf_ends};
}

// Fills the block, or as much of it as the file still holds: fewer bytes only at its end.
// -1 when a read fails.
std::ptrdiff_t fill_block(int library, char* block, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const std::ptrdiff_t count = read_input(library, block + filled, size - filled);
    if (count < 0) {
      return -1;
    }
    if (count == 0) {
      break;
    }
    filled += static_cast<std::size_t>(count);
  }
  return static_cast<std::ptrdiff_t>(filled);
}

// The next block holds the unfinished line carried over and a block's worth more. A line longer
// than a block takes the rest of the file along, where the system tells its size, and one byte
// more to see the end: a long line is then copied once, not again with every block. Where the
// size is unknown, or the line filled the whole block before, as it does in a file that grows
// while it is read, the block at least doubles, so that the line is copied a few times at most.
std::size_t next_block_size(int library, std::size_t carried, std::size_t block_size,
                            std::size_t previous_size) {
  if (carried < block_size) {
    return carried + block_size;
  }
  const std::size_t doubled = carried > SIZE_MAX / 2 ? SIZE_MAX : carried * 2;
  const std::int64_t rest = remaining_input(library);
  if (rest < 0) {
    return doubled;
  }
  const auto wanted = static_cast<std::uint64_t>(rest) + 1;
  const std::size_t whole_rest =
      wanted >= SIZE_MAX - carried ? SIZE_MAX : carried + static_cast<std::size_t>(wanted);
  return carried == previous_size ? std::max(whole_rest, doubled) : whole_rest;
}

// How much of the library a reading took in.
struct read_extent {
  std::uint64_t bytes = 0;
  // Up to the file's end, not only to a Ctrl-Z byte.
  bool to_end = false;
};

// Reads the open library into the list. False when a read fails part way, or when the text is
// UTF-16 or UTF-32, which `read` then tells.
bool read_entries(int library, library_read& read, const read_progress& progress,
                  read_extent& extent) {
  entry_list& entries = *read.entries;
  // The fuzz build reads in small blocks, so that lines across blocks are fuzzed too.
  constexpr std::size_t block_size = TERVOX_READ_BLOCK_SIZE;
  entries.library = identity_of_open_file(library);
  // The start of a line that the block before did not finish, carried into the next block so
  // that every line lies whole in one block.
  const char* carried_from = nullptr;
  std::size_t carried = 0;
  std::size_t entries_before = 0;
  std::uint64_t line_feeds = 0;
  // The CRs, and those that end a line with its LF, so far.
  std::uint64_t carriage_returns = 0;
  std::uint64_t cr_lf_ends = 0;
  std::uint64_t bytes_read = 0;
  std::size_t previous_size = 0;
  for (bool first_block = true;; first_block = false) {
    const std::size_t size = next_block_size(library, carried, block_size, previous_size);
    previous_size = size;
    char* const block = keep_text(entries, size, line_feeds + 1);
    std::copy_n(carried_from, carried, block);
    // A block that no entry points into has given all it holds to the next one.
    if (!first_block && entries.lines.size() == entries_before) {
      entries.text.erase(entries.text.end() - 2);
    }
    entries_before = entries.lines.size();
    const std::ptrdiff_t filled = fill_block(library, block + carried, size - carried);
    if (filled < 0) {
      read.outcome = read_outcome::failed;
      read.system_error = last_system_error();
      return false;
    }
    bytes_read += static_cast<std::uint64_t>(filled);
    if (progress) {
      progress(bytes_read);
    }
    const std::string_view bytes(block + carried, static_cast<std::size_t>(filled));
    if (first_block && (starts_with_utf32_mark(bytes) || starts_with_utf16_mark(bytes))) {
      read.outcome = starts_with_utf32_mark(bytes) ? read_outcome::utf32 : read_outcome::utf16;
      return false;
    }
    // Editors may start a UTF-8 file with a byte-order mark; it belongs to no line.
    const char* const start =
        block + (first_block && bytes.starts_with(byte_order_mark) ? byte_order_mark.size() : 0);
    const block_lines lines = add_block_lines(
        entries, start, std::max<const char*>(start, block + carried), bytes.data() + bytes.size());
    line_feeds += lines.line_count;
    carriage_returns += lines.carriage_returns;
    cr_lf_ends += lines.cr_lf_ends;
    if (lines.ended_at_eof_byte || bytes.size() < size - carried) {
      // The text after the last line feed is a last line of its own; a CR at its very end is
      // followed by no LF, so it stays, and joins no line to another.
      const std::string_view last_line(lines.unfinished,
                                       static_cast<std::size_t>(lines.end - lines.unfinished));
      add_line(entries, last_line);
      const bool lone = carriage_returns > cr_lf_ends + (last_line.ends_with('\r') ? 1 : 0);
      read.only_lone_carriage_returns = line_feeds == 0 && lone;
      entries.lone_carriage_returns = line_feeds > 0 && lone;
      if (entries.lines.size() == entries_before) {
        entries.text.pop_back();
      }
      extent = {bytes_read, !lines.ended_at_eof_byte};
      return true;
    }
    carried_from = lines.unfinished;
    carried = static_cast<std::size_t>(lines.end - lines.unfinished);
  }
}

// The library once read is as it was when the run began: the same size, no later change, and
// every byte of that size read, where the system gives a size at all (a file in /proc shows 0
// and yields its bytes all the same). False when it is not, or the system cannot tell, which
// `read` then says.
bool unchanged_since(int library, const input_file_state& opened, const read_extent& extent,
                     library_read& read) {
  const std::optional<input_file_state> now = state_of_input_file(library);
  if (!now) {
    read.outcome = read_outcome::failed;
    read.system_error = last_system_error();
    return false;
  }
  if (*now == opened && (!extent.to_end || opened.size == 0 ||
                         extent.bytes == static_cast<std::uint64_t>(opened.size))) {
    read.size_known_once_read = opened.size == 0 && extent.bytes > 0;
    return true;
  }
  read.outcome = read_outcome::changed;
  read.size_at_start = opened.size;
  read.size_once_read =
      extent.to_end && *now == opened ? static_cast<std::int64_t>(extent.bytes) : now->size;
  return false;
}

}  // namespace

library_read read_library_entries(int library, const std::optional<input_file_state>& opened,
                                  const read_progress& progress) {
  library_read read;
  read.entries.emplace();
  read_extent extent;
  if (!read_entries(library, read, progress, extent) ||
      (opened && !unchanged_since(library, *opened, extent, read))) {
    read.entries.reset();
  }
  return read;
}

std::uint64_t library_line_of(const entry_list& entries, std::string_view entry,
                              line_search& search) {
  const std::less<const char*> before;
  const auto holds_entry = [&](const library_text& text) {
    return !before(entry.data(), text.bytes.get()) &&
           before(entry.data(), text.bytes.get() + text.size);
  };
  if (search.place == nullptr || !holds_entry(entries.text[search.block])) {
    while (search.block + 1 < entries.text.size() && !holds_entry(entries.text[search.block])) {
      ++search.block;
    }
    search.place = entries.text[search.block].bytes.get();
    search.line = entries.text[search.block].first_line;
  }
  search.line += static_cast<std::uint64_t>(std::count(search.place, entry.data(), '\n'));
  search.place = entry.data();
  return search.line;
}
