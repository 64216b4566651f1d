/*
 * Builds a file's identity from its volume serial number and file index, which are read through a
 * handle. An open descriptor already has one; a name is opened just long enough to ask, and both
 * paths then share the same helpers.
 */
#include <windows.h>

#include "system/file_handle_windows.hpp"
#include "system/file_identity.hpp"

namespace {

std::optional<BY_HANDLE_FILE_INFORMATION> information_of_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  // The handle is tested first, so a descriptor that is not open gives an empty result without a
  // system call.
  if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &information) == 0) {
    return std::nullopt;
  }
  return information;
}

file_identity identity_of(const BY_HANDLE_FILE_INFORMATION& information) {
  // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32: high 1
  // and low 2 give 0x100000002.
  return {information.dwVolumeSerialNumber,
          std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}

}  // namespace

std::optional<file_identity> identity_of_open_file(int file) {
  const auto information = information_of_handle(file_handle(file));
  return information ? std::optional(identity_of(*information)) : std::nullopt;
}

named_file identity_of_named_file(const std::filesystem::path& path) {
  constexpr DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Attributes alone: a folder opens too, and nothing is locked.
  const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, sharing, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return {error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND, std::nullopt};
  }
  const auto information = information_of_handle(handle);
  CloseHandle(handle);
  if (!information) {
    return {true, std::nullopt};
  }
  return {true, identity_of(*information),
          (information->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}
