#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "convert/output_file.hpp"

int open_output_file(const std::filesystem::path& path) {
  // The permissions a newly made file gets from fopen: read and write for all, less the umask.
  constexpr mode_t new_file_mode = 0666;
  return open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, new_file_mode);
}

bool empty_output_file(int file) {
  struct stat status {};
  if (fstat(file, &status) != 0) {
    return false;
  }
  return !S_ISREG(status.st_mode) || ftruncate(file, 0) == 0;
}

bool write_output(int file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(file, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // A write that stores nothing would store nothing the next time either.
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool close_output_file(int file) { return close(file) == 0; }
