// Where the symbol file of a library goes: beside it, named after it.
#pragma once

#include <string>

// The library path with the last extension of its file name replaced by ".asm", or with ".asm"
// appended when the file name has none. Both '/' and '\' separate directories, on every host.
std::string derive_symbol_file_path(const std::string& library_path);
