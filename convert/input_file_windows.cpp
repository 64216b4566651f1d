/*
 * Opens, reads and closes through the C runtime's descriptors; a read goes on until the buffer is
 * full, the file ends or a call fails.
 */
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <climits>

#include "convert/input_file.hpp"

int open_input_file(const std::filesystem::path& path) {
  // Binary mode leaves CR LF pairs and a Ctrl-Z byte for the caller to see.
  return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

std::ptrdiff_t read_input(int file, char* buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    // One call takes at most INT_MAX bytes.
    const auto chunk = static_cast<unsigned int>(std::min<std::size_t>(size - filled, INT_MAX));
    const int read_now = _read(file, buffer + filled, chunk);
    if (read_now < 0) {
      return -1;
    }
    if (read_now == 0) {
      break;
    }
    filled += static_cast<std::size_t>(read_now);
  }
  return static_cast<std::ptrdiff_t>(filled);
}

void close_input_file(int file) { _close(file); }
