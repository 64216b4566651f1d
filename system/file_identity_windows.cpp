#include <windows.h>

#include "system/file_handle_windows.hpp"
#include "system/file_identity.hpp"

namespace {

std::optional<file_identity> identity_of_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &information) == 0) {
    return std::nullopt;
  }
  return file_identity{information.dwVolumeSerialNumber,
                       std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}

}  // namespace

std::optional<file_identity> identity_of_open_file(int file) {
  return identity_of_handle(file_handle(file));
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
  named_file named{true, identity_of_handle(handle)};
  CloseHandle(handle);
  return named;
}
