/*
 * Reads input files through plain descriptors, which the caller opens, reads until 0 and closes.
 * State and remaining length are given for regular files only, and asking for them leaves the read
 * position alone.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/input_file.hpp"

int open_input_file(const std::filesystem::path& path) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (file >= 0 && (fstat(file, &status) != 0 || S_ISDIR(status.st_mode))) {
    // Kept before close, which may change errno. When fstat fails, the zeroed status is no
    // directory, so its own reason stands.
    const int reason = S_ISDIR(status.st_mode) ? EISDIR : errno;
    close(file);
    errno = reason;
    return -1;
  }
  return file;
}

std::optional<input_file_state> state_of_input_file(int file) {
  struct stat status {};
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  constexpr std::int64_t nanoseconds_a_second = 1'000'000'000;
  return input_file_state{
      status.st_size,
      std::int64_t{status.st_mtim.tv_sec} * nanoseconds_a_second + status.st_mtim.tv_nsec};
}

std::int64_t remaining_input(int file) {
  struct stat status {};
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
    return -1;
  }
  const off_t position = lseek(file, 0, SEEK_CUR);
  return position < 0 || position > status.st_size ? -1 : status.st_size - position;
}

std::ptrdiff_t read_input(int file, char* buffer, std::size_t size) {
  ssize_t count = 0;
  // A signal that arrives before any data makes read fail with EINTR, which is no error of the
  // file.
  while ((count = read(file, buffer, size)) < 0 && errno == EINTR) {
  }
  return count;
}

void close_input_file(int file) { close(file); }
