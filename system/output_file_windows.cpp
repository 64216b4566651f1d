#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "system/device_name.hpp"
#include "system/file_handle_windows.hpp"
#include "system/file_identity.hpp"
#include "system/output_file.hpp"

namespace {

output_file open_file(const std::filesystem::path& path, DWORD how) {
  constexpr DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Reading the attributes tells which file this is; the right to delete lets a run that fails
  // or is interrupted remove the file through its own handle. A file that grants no deleting is
  // still written.
  constexpr DWORD writing = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
  HANDLE handle = CreateFileW(path.c_str(), writing | DELETE, sharing, nullptr, how,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    handle =
        CreateFileW(path.c_str(), writing, sharing, nullptr, how, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  // A device's name gives the device, or nothing where there is no such device; a system that
  // no longer keeps the name opens a file by it.
  if (names_a_device(path) &&
      (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK)) {
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
    return {-1, false, false, false, true};
  }
  if (handle == INVALID_HANDLE_VALUE) {
    return {-1, GetLastError() == ERROR_FILE_NOT_FOUND, false};
  }
  const int file = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY);
  if (file < 0) {
    if (how == CREATE_NEW) {
      // A file made here that cannot be written is not left behind.
      FILE_DISPOSITION_INFO disposition{};
      disposition.DeleteFile = TRUE;
      SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseHandle(handle);
  }
  return {file, false, file >= 0 && how == CREATE_NEW};
}

}  // namespace

output_file open_existing_output_file(const std::filesystem::path& path) {
  return open_file(path, OPEN_EXISTING);
}

output_file create_output_file(const std::filesystem::path& path) {
  return open_file(path, CREATE_NEW);
}

bool empty_output_file(int file) {
  const auto handle = file_handle(file);
  return GetFileType(handle) != FILE_TYPE_DISK || _chsize_s(file, 0) == 0;
}

bool write_output(int file, std::string_view bytes) {
  while (!bytes.empty()) {
    // One call takes at most INT_MAX bytes.
    const auto chunk = static_cast<unsigned int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int written = _write(file, bytes.data(), chunk);
    // A write that stores nothing would store nothing the next time either, and the system
    // gives no reason for it.
    if (written <= 0) {
      if (written == 0) {
        SetLastError(ERROR_SUCCESS);
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

int discard_output_file(int file, const std::filesystem::path& path) noexcept {
  const auto handle = file_handle(file);
  if (handle == INVALID_HANDLE_VALUE) {
    return ERROR_INVALID_HANDLE;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    return 0;
  }
  // Emptied first, so that a file that cannot be removed holds no partial symbols.
  FILE_END_OF_FILE_INFO end{};
  const int not_emptied =
      SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) != 0
          ? 0
          : static_cast<int>(GetLastError());
  // Removed through the handle, when it closes, and only while the name still leads to it.
  const named_file named = identity_of_named_file(path);
  if (named.identity && named.identity == identity_of_open_file(file)) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) !=
        0) {
      return 0;
    }
  }
  return not_emptied;
}

int duplicate_output_file(int file) { return _dup(file); }

bool close_output_file(int file) { return _close(file) == 0; }
