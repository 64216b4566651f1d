/*
 * Takes the device and inode numbers from stat as the identity, so two hard links to one file
 * compare equal.
 */
#include <sys/stat.h>

#include <cerrno>

#include "system/file_identity.hpp"

namespace {

file_identity identity_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

std::optional<file_identity> identity_of_open_file(int file) {
  struct stat status {};
  if (fstat(file, &status) != 0) {
    return std::nullopt;
  }
  return identity_of(status);
}

named_file identity_of_named_file(const std::filesystem::path& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    // Any other failure, such as EACCES, counts as something there that cannot be identified.
    return {errno != ENOENT && errno != ENOTDIR, std::nullopt};
  }
  return {true, identity_of(status), S_ISDIR(status.st_mode)};
}
