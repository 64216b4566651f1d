#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "convert/output_file.hpp"

int create_output_file(const std::filesystem::path& path) {
  // The permissions a newly made file gets from fopen: read and write for all, less the umask.
  constexpr mode_t new_file_mode = 0666;
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, new_file_mode);
}

bool write_output(int file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(file, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool close_output_file(int file) { return close(file) == 0; }
