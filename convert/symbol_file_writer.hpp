// Writing the symbol file of a library.
#pragma once

#include <string>

#include "convert/library_reader.hpp"

enum class write_outcome {
  written,
  // The file that would be written is the library itself, or the system could not tell.
  would_overwrite_library,
  // The file could not be opened, emptied, written or closed; an incomplete one is removed.
  failed,
};

struct write_result {
  write_outcome outcome;
  // Why the system failed the writing (last_system_error), when it did.
  int system_error = 0;
};

// Writes one "name=0xADDRESS" line per entry, each ending in CR LF and flushed at once, to the
// symbol file beside the library. The entries are released here, once the file is closed. The
// file's content is emptied only once it is known not to be the library's, and an interruption
// while it is written removes it.
write_result write_symbol_file(const std::string& library_path, entry_list entries);
