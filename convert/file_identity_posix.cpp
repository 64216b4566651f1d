/*
 * Tells an open file by its device and inode numbers, or gives nothing when fstat fails.
 */
#include <sys/stat.h>

#include "convert/file_identity.hpp"

std::optional<file_identity> identity_of_open_file(int file) {
  struct stat status {};
  if (fstat(file, &status) != 0) {
    return std::nullopt;
  }
  return file_identity{static_cast<std::uint64_t>(status.st_dev),
                       static_cast<std::uint64_t>(status.st_ino)};
}
