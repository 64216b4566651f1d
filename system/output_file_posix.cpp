#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/output_file.hpp"

output_file open_existing_output_file(const std::filesystem::path& path) {
  const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  return {file, file < 0 && errno == ENOENT, false};
}

output_file create_output_file(const std::filesystem::path& path) {
  // The permissions a newly made file gets from fopen: read and write for all, less the umask.
  constexpr mode_t new_file_mode = 0666;
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_file_mode);
  struct stat named {};
  const bool dangling_link = file < 0 && errno == EEXIST && lstat(path.c_str(), &named) == 0 &&
                             S_ISLNK(named.st_mode) && stat(path.c_str(), &named) != 0;
  if (dangling_link) {
    errno = EEXIST;
  }
  return {file, false, file >= 0, dangling_link};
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
    // A write that stores nothing would store nothing the next time either, and the system
    // gives no reason for it.
    if (written <= 0) {
      if (written == 0) {
        errno = 0;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

int discard_output_file(int file, const std::filesystem::path& path) noexcept {
  struct stat opened {};
  if (fstat(file, &opened) != 0) {
    return errno;
  }
  if (!S_ISREG(opened.st_mode)) {
    return 0;
  }
  // Emptied first, so that a file that cannot be removed holds no partial symbols.
  const int not_emptied = ftruncate(file, 0) == 0 ? 0 : errno;
  // The name is not followed: a link put there meanwhile is someone else's, not this file.
  struct stat named {};
  if (lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
      named.st_ino == opened.st_ino && unlink(path.c_str()) == 0) {
    return 0;
  }
  return not_emptied;
}

int duplicate_output_file(int file) { return fcntl(file, F_DUPFD_CLOEXEC, 0); }

bool close_output_file(int file) { return close(file) == 0; }
