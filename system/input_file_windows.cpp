#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "system/input_file.hpp"

int open_input_file(const std::filesystem::path& path) {
  return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

std::int64_t input_file_size(int file) { return _lseeki64(file, 0, SEEK_END); }

std::ptrdiff_t read_input(int file, char* buffer, std::size_t size) {
  // One call takes at most INT_MAX bytes.
  return _read(file, buffer, static_cast<unsigned int>(std::min<std::size_t>(size, INT_MAX)));
}

void close_input_file(int file) { _close(file); }
