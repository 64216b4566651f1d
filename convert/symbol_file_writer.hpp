// Writing the symbol file of a library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/assembler_symbol.hpp"
#include "convert/library_reader.hpp"
#include "convert/symbol_file_path.hpp"

enum class write_outcome {
  written,
  // The file that would be written is the library itself, or the system could not tell.
  would_overwrite_library,
  // The file could not be opened, emptied, written or closed; an incomplete one is removed.
  failed,
};

// Why the writing failed, where the system's own reason would not say it.
enum class write_failure {
  system,
  // The symbol path is a link to nothing: following it would make a file elsewhere.
  dangling_link,
  // On Windows, the symbol path is a device's name (NUL, CON, AUX and the like).
  device_name,
};

// A symbol line that an assembler would refuse, or read otherwise than it stands, and a library
// line that a lone CR joined to the next.
struct entry_warning {
  std::uint64_t library_line;
  // The start of the name and of the address digits, enough to recognise them.
  std::string name;
  std::string address;
  bool bad_name;
  bool bad_address;
  // A name the name rule takes that an assembler reads as something else.
  reserved_name reserved = reserved_name::none;
  // The fields before the comment hold a tab, which does not part them.
  bool tab_in_fields = false;
  // The line holds a CR that no LF follows, and so what came after it on the next line too.
  bool lone_carriage_return = false;
};

struct write_result {
  write_outcome outcome;
  // Why the system failed the writing (last_system_error), when it did.
  int system_error = 0;
  write_failure failure = write_failure::system;
  // A failed run could neither remove nor empty what it had written: a partial symbol file is
  // left, for this reason of the system's (last_system_error).
  bool partial_file_left = false;
  int clean_up_error = 0;
  // The first symbol lines an assembler would refuse, in file order, and how many there are.
  std::vector<entry_warning> warnings = {};
  std::uint64_t warning_count = 0;
};

// Told the number of symbol lines written so far, after each batch.
using write_progress = std::function<void(std::uint64_t lines_written)>;

// Writes one "name=0xADDRESS" line per entry, each ending in CR LF and flushed at once, to the
// symbol file beside the library. The entries are released here, once the file is closed. The
// file's content is emptied only once it is known not to be the library's, and an interruption
// while it is written removes it. The first `warnings_kept` lines an assembler would refuse are
// kept in the result, all of them counted.
write_result write_symbol_file(const library_paths& paths, entry_list entries,
                               std::size_t warnings_kept = 0, const write_progress& progress = {});
