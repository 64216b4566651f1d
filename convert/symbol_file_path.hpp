// Where the symbol file of a library goes: beside it, named after it.
#pragma once

#include <filesystem>
#include <string>

// The library path with the last extension of its file name replaced by ".asm", or with ".asm"
// appended when the file name has none. Both '/' and '\' separate directories, on every host.
std::string derive_symbol_file_path(const std::string& library_path);

// The two paths of a run, each as the user's bytes, for its messages, and as the file system
// takes it, made once for every call that opens or looks up the file.
struct library_paths {
  std::string library;
  std::string symbols;
  std::filesystem::path library_file;
  std::filesystem::path symbol_file;
};

library_paths paths_of_library(const std::string& library_path);
