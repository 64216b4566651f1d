/*
 * Cuts the library path at the last dot of its file name to derive the symbol path, then pairs
 * both strings with their file system forms.
 */
#include "convert/symbol_file_path.hpp"

#include <cstddef>
#include <utility>

#include "system/file_system_path.hpp"

std::string derive_symbol_file_path(const std::string& library_path) {
  const std::size_t separator = library_path.find_last_of("/\\");
  const std::size_t name_start = separator == std::string::npos ? 0 : separator + 1;
  // Searched over the whole path, so it can fall before the name: "a.b/c" gives 1 against a name
  // start of 4, and the result is "a.b/c.asm".
  const std::size_t dot = library_path.rfind('.');
  // A '.' in a directory name is no extension.
  const bool has_extension = dot != std::string::npos && dot >= name_start;
  const std::size_t stem_length = has_extension ? dot : library_path.size();
  return library_path.substr(0, stem_length) + ".asm";
}

library_paths paths_of_library(const std::string& library_path) {
  std::string symbol_path = derive_symbol_file_path(library_path);
  // Converted while symbol_path still holds its text, which the return moves out.
  std::filesystem::path symbol_file = to_file_system_path(symbol_path);
  return {library_path, std::move(symbol_path), to_file_system_path(library_path),
          std::move(symbol_file)};
}
