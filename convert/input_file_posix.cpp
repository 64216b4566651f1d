/*
 * Opens, reads and closes through POSIX calls, and repeats a read that a signal interrupted before
 * it gave any bytes.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "convert/input_file.hpp"

int open_input_file(const std::filesystem::path& path) {
  return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

std::ptrdiff_t read_input(int file, char* buffer, std::size_t size) {
  ssize_t count = 0;
  while ((count = read(file, buffer, size)) < 0 && errno == EINTR) {
  }
  return count;
}

void close_input_file(int file) { close(file); }
