/*
 * Works on the path's text alone, without asking the file system.
 */
#include "convert/symbol_file_path.hpp"

#include <cstddef>

std::string derive_symbol_file_path(const std::string& library_path) {
  const std::size_t separator = library_path.find_last_of("/\\");
  const std::size_t name_start = separator == std::string::npos ? 0 : separator + 1;
  // In `a.b/lib` the dot is at 1 and the name starts at 4, so the path is kept whole.
  const std::size_t dot = library_path.rfind('.');
  // A '.' in a directory name is no extension.
  const bool has_extension = dot != std::string::npos && dot >= name_start;
  const std::size_t stem_length = has_extension ? dot : library_path.size();
  return library_path.substr(0, stem_length) + ".asm";
}
