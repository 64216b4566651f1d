// Reading a library file into its entry list.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/file_identity.hpp"

// Text of a size known only as the file is read, left unzeroed until it is filled.
using text_block = std::unique_ptr<char[]>;  // NOLINT(modernize-avoid-c-arrays)

// The library's entry lines in file order, with the text they are views into: the list owns
// its text, and whoever holds the list holds the lines. The text is the blocks the file was read
// into, each line whole in one of them, and only the blocks an entry points into are kept;
// a deque grows without a vector's copy spikes.
struct entry_list {
  std::vector<text_block> text;
  std::deque<std::string_view> lines;
  // The file the lines were read from, absent when the system could not tell.
  std::optional<file_identity> library;
};

struct library_read {
  // Absent when the file cannot be opened, a read fails part way, or the text is UTF-16 or
  // UTF-32.
  std::optional<entry_list> entries;
  // The file starts with a UTF-16 or a UTF-32 byte-order mark: its bytes are no text the tool
  // reads.
  bool utf16 = false;
  bool utf32 = false;
  // Why the system could not open or read the file (last_system_error).
  int system_error = 0;
};

// The entry lines of the library: lines that are empty, start with '+' or ';', or carry the
// skip marker are left out. A line ends at LF (a CR before it is dropped) and the input ends at
// a 0x1A byte. A UTF-8 byte-order mark at the very start of the file belongs to no line; a
// UTF-16 or UTF-32 one, in either byte order, refuses the file.
library_read read_library_entries(const std::string& library_path);

// True when the line belongs in the entry list.
bool is_entry_line(std::string_view line);
