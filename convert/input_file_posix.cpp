#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "convert/input_file.hpp"

int open_input_file(const std::filesystem::path& path) {
  return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

std::ptrdiff_t read_input(int file, char* buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t read_now = read(file, buffer + filled, size - filled);
    if (read_now < 0) {
      if (errno == EINTR) {
        continue;
      }
      return -1;
    }
    if (read_now == 0) {
      break;
    }
    filled += static_cast<std::size_t>(read_now);
  }
  return static_cast<std::ptrdiff_t>(filled);
}

void close_input_file(int file) { close(file); }
