#include "convert/library_reader.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "convert/entry_conversion.hpp"
#include "convert/file_system_path.hpp"

bool is_entry_line(std::string_view line) {
  return !line.empty() && line.front() != '+' && line.front() != ';' &&
         !is_skip_marker(value_field_of(line));
}

namespace {

void add_line(entry_list& entries, std::string_view line) {
  if (is_entry_line(line)) {
    entries.push_back(line);
  }
}

// A line that spans two blocks is gathered in `pending`, then kept in the library's text.
void add_pending_line(entry_list& entries, std::string& pending,
                      std::pmr::memory_resource& library_text) {
  if (is_entry_line(pending)) {
    char* kept = static_cast<char*>(library_text.allocate(pending.size(), 1));
    std::copy(pending.begin(), pending.end(), kept);
    entries.emplace_back(kept, pending.size());
  }
  pending.clear();
}

}  // namespace

std::optional<entry_list> read_library_entries(const std::string& library_path,
                                               std::pmr::monotonic_buffer_resource& library_text) {
  std::ifstream library(to_file_system_path(library_path), std::ios::binary);
  if (!library) {
    return std::nullopt;
  }
  constexpr std::size_t block_size = 1 << 20;
  entry_list entries(&library_text);
  // The start of a line whose end lies in a later block.
  std::string pending;
  bool input_ended = false;
  while (!input_ended && library) {
    // Never zeroed, and kept: the entries read from it point into it.
    char* const block = static_cast<char*>(library_text.allocate(block_size, 1));
    library.read(block, static_cast<std::streamsize>(block_size));
    if (library.bad()) {
      return std::nullopt;
    }
    const char* position = block;
    const char* end = position + library.gcount();
    // Input ends at a Ctrl-Z byte.
    if (const void* eof_byte =
            std::memchr(position, 0x1A, static_cast<std::size_t>(end - position))) {
      end = static_cast<const char*>(eof_byte);
      input_ended = true;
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
        add_pending_line(entries, pending, library_text);
      }
      position = line_feed + 1;
    }
    pending.append(position, end);
  }
  // A CR at the very end is followed by no LF, so it stays.
  add_pending_line(entries, pending, library_text);
  return entries;
}
