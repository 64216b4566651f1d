#include "system/file_system_path.hpp"

std::filesystem::path to_file_system_path(const std::string& path) {
  // A path made from UTF-8 code units keeps its bytes on POSIX and is converted on Windows.
  return {std::u8string(path.begin(), path.end())};
}
