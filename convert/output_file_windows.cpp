#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "convert/output_file.hpp"

int open_output_file(const std::filesystem::path& path) {
  constexpr DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Reading the attributes tells which file this is; the right to delete lets an interrupted
  // run remove the file through its own handle. A file that grants no deleting is still
  // written.
  constexpr DWORD writing = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
  HANDLE handle = CreateFileW(path.c_str(), writing | DELETE, sharing, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    handle = CreateFileW(path.c_str(), writing, sharing, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    return -1;
  }
  const int file = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY);
  if (file < 0) {
    CloseHandle(handle);
  }
  return file;
}

bool empty_output_file(int file) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file));
  return GetFileType(handle) != FILE_TYPE_DISK || _chsize_s(file, 0) == 0;
}

bool write_output(int file, std::string_view bytes) {
  while (!bytes.empty()) {
    // One call takes at most INT_MAX bytes.
    const auto chunk = static_cast<unsigned int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int written = _write(file, bytes.data(), chunk);
    // A write that stores nothing would store nothing the next time either.
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool close_output_file(int file) { return _close(file) == 0; }
