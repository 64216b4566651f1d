#include "convert/library_reader.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "convert/entry_conversion.hpp"
#include "system/file_system_path.hpp"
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
char* keep_text(entry_list& entries, std::size_t size) {
  // NOLINTNEXTLINE(modernize-make-unique): make_unique would zero what is about to be filled.
  text_block text(new char[size]);
  entries.text.push_back(std::move(text));
  return entries.text.back().get();
}

void add_line(entry_list& entries, std::string_view line) {
  if (is_entry_line(line)) {
    entries.lines.push_back(line);
  }
}

// A line that spans two blocks is gathered in `pending`, then kept in the list's text.
void add_pending_line(entry_list& entries, std::string& pending) {
  if (is_entry_line(pending)) {
    char* kept = keep_text(entries, pending.size());
    std::copy(pending.begin(), pending.end(), kept);
    entries.lines.emplace_back(kept, pending.size());
  }
  pending.clear();
}

// Adds the lines of one block; the last, unfinished one goes to `pending`. False once the
// input has ended at a Ctrl-Z byte.
bool add_block_lines(entry_list& entries, std::string& pending, const char* position,
                     const char* end) {
  bool input_goes_on = true;
  if (const void* eof_byte =
          std::memchr(position, 0x1A, static_cast<std::size_t>(end - position))) {
    end = static_cast<const char*>(eof_byte);
    input_goes_on = false;
  }
  while (const void* found =
             std::memchr(position, '\n', static_cast<std::size_t>(end - position))) {
    const char* line_feed = static_cast<const char*>(found);
    if (pending.empty()) {
      const bool cr_lf = line_feed != position && line_feed[-1] == '\r';
      add_line(entries,
               std::string_view(position, static_cast<std::size_t>(
                                              (cr_lf ? line_feed - 1 : line_feed) - position)));
    } else {
      pending.append(position, line_feed);
      if (pending.back() == '\r') {
        pending.pop_back();
      }
      add_pending_line(entries, pending);
    }
    position = line_feed + 1;
  }
  pending.append(position, end);
  return input_goes_on;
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

// Reads the open library into the list. False when a read fails part way, or when the text is
// UTF-16 or UTF-32, which `read` then tells.
bool read_entries(int library, library_read& read) {
  entry_list& entries = *read.entries;
  // The fuzz build reads in small blocks, so that lines across blocks are fuzzed too.
  constexpr std::size_t block_size = TERVOX_READ_BLOCK_SIZE;
  entries.library = identity_of_open_file(library);
  // The start of a line whose end lies in a later block.
  std::string pending;
  bool input_goes_on = true;
  for (bool first_block = true; input_goes_on; first_block = false) {
    // Kept: the entries read from it point into it.
    char* const block = keep_text(entries, block_size);
    const std::ptrdiff_t size = fill_block(library, block, block_size);
    if (size < 0) {
      read.system_error = last_system_error();
      return false;
    }
    const std::string_view bytes(block, static_cast<std::size_t>(size));
    if (first_block && (starts_with_utf32_mark(bytes) || starts_with_utf16_mark(bytes))) {
      read.utf32 = starts_with_utf32_mark(bytes);
      read.utf16 = !read.utf32;
      return false;
    }
    // Editors may start a UTF-8 file with a byte-order mark; it belongs to no line.
    const std::size_t start =
        first_block && bytes.starts_with(byte_order_mark) ? byte_order_mark.size() : 0;
    input_goes_on = add_block_lines(entries, pending, block + start, block + size) &&
                    bytes.size() == block_size;
  }
  // A CR at the very end is followed by no LF, so it stays.
  add_pending_line(entries, pending);
  return true;
}

}  // namespace

library_read read_library_entries(const std::string& library_path) {
  library_read read;
  const int library = open_input_file(to_file_system_path(library_path));
  if (library < 0) {
    read.system_error = last_system_error();
    return read;
  }
  try {
    read.entries.emplace();
    if (!read_entries(library, read)) {
      read.entries.reset();
    }
  } catch (...) {
    close_input_file(library);
    throw;
  }
  close_input_file(library);
  return read;
}
