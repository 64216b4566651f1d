// Reading a library file into its entry list.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "system/file_identity.hpp"
#include "system/input_file.hpp"

// Text of a size known only as the file is read, left unzeroed until it is filled.
using text_block = std::unique_ptr<char[]>;  // NOLINT(modernize-avoid-c-arrays)

// A block of the library's text, and the number of the library line that starts it: warnings
// name a library line, and a count within one block finds it without a number kept per entry.
struct library_text {
  text_block bytes;
  std::size_t size;
  std::uint64_t first_line;
};

// The library's entry lines in file order, with the text they are views into: the list owns
// its text, and whoever holds the list holds the lines. The text is the blocks the file was read
// into, each line whole in one of them, and only the blocks an entry points into are kept;
// a deque grows without a vector's copy spikes.
struct entry_list {
  std::vector<library_text> text;
  std::deque<std::string_view> lines;
  // The file the lines were read from, absent when the system could not tell.
  std::optional<file_identity> library;
  // Some line holds a CR that no LF follows, in a file whose lines end in LF: a line that old
  // Mac line ends joined to the next. A CR that ends the file's text is not counted.
  bool lone_carriage_returns = false;
};

enum class read_outcome {
  read,
  // The file starts with a UTF-16 or a UTF-32 byte-order mark: its bytes are no text the tool
  // reads.
  utf16,
  utf32,
  // A read failed part way.
  failed,
  // The library changed while it was read: its size or the time of its last change is not
  // what it was when the run began, or the bytes read are not the size it had then.
  changed,
};

struct library_read {
  read_outcome outcome = read_outcome::read;
  // Present when the outcome is `read`.
  std::optional<entry_list> entries;
  // The file holds a CR but no LF, besides one at its very end: old Mac line ends, which make
  // the whole file one line.
  bool only_lone_carriage_returns = false;
  // Why the system could not read the file (last_system_error).
  int system_error = 0;
  // A regular file that the system gave the size 0 gave bytes all the same, as a file in /proc
  // does: its size was known only once it was read.
  bool size_known_once_read = false;
  // When the library changed: the size it had when the run began, and the one it has once read.
  std::int64_t size_at_start = 0;
  std::int64_t size_once_read = 0;
};

// Told the number of bytes read so far, after each block.
using read_progress = std::function<void(std::uint64_t bytes_read)>;

// The entry lines of the open library, read from where it stands to its end: lines that are
// empty, start with '+' or ';', or carry the skip marker are left out. A line ends at LF (a CR
// before it is dropped) and the input ends at a 0x1A byte. A UTF-8 byte-order mark at the very
// start of the file belongs to no line; a UTF-16 or UTF-32 one, in either byte order, refuses
// the file. `opened` is the library's state when the run began, read from its start: a library
// found otherwise once read fails as `changed`, and its entries, a mix of two versions, are
// dropped. A library with no state (a FIFO, a pipe) is read to its end as it comes.
library_read read_library_entries(int library,
                                  const std::optional<input_file_state>& opened = std::nullopt,
                                  const read_progress& progress = {});

// True when the line belongs in the entry list.
bool is_entry_line(std::string_view line);

// Where the search for entries' line numbers has got: a block, and a place in it whose line
// number is known.
struct line_search {
  std::size_t block = 0;
  const char* place = nullptr;
  std::uint64_t line = 0;
};

// The library line number (from 1) of an entry of the list. Entries are asked for in list
// order with one `search`, so that all of them together cost one pass over the text.
std::uint64_t library_line_of(const entry_list& entries, std::string_view entry,
                              line_search& search);
