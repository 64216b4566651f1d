// Writing the symbol file of a library.
#pragma once

#include <string>

#include "convert/library_reader.hpp"

// Writes one "name=0xADDRESS" line per entry, each ending in CR LF and flushed at once, to the
// symbol file beside the library, and releases the entries. False when the file cannot be
// created, written or closed; a regular file left incomplete is removed.
bool write_symbol_file(const std::string& library_path, entry_list entries);
