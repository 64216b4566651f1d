/*
 * Reads input files through the C runtime's descriptors, and asks the system's handle behind one
 * only for the modification time. State and remaining length are given for regular files only.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "system/file_handle_windows.hpp"
#include "system/input_file.hpp"

int open_input_file(const std::filesystem::path& path) {
  // Binary mode leaves CR LF and 0x1A in the data; text mode would translate the one and end at
  // the other.
  return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

// The runtime's own look gives the modification time in whole seconds; the system's gives it in
// tenths of a microsecond.
std::optional<input_file_state> state_of_input_file(int file) {
  struct _stat64 status {};
  BY_HANDLE_FILE_INFORMATION information{};
  if (_fstat64(file, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG ||
      GetFileInformationByHandle(file_handle(file), &information) == 0) {
    return std::nullopt;
  }
  const FILETIME written = information.ftLastWriteTime;
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
  return input_file_state{status.st_size,
                          static_cast<std::int64_t>(std::uint64_t{written.dwHighDateTime} << 32 |
                                                    written.dwLowDateTime)};
}

std::int64_t remaining_input(int file) {
  struct _stat64 status {};
  if (_fstat64(file, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    return -1;
  }
  const std::int64_t position = _telli64(file);
  return position < 0 || position > status.st_size ? -1 : status.st_size - position;
}

std::ptrdiff_t read_input(int file, char* buffer, std::size_t size) {
  // One call takes at most INT_MAX bytes.
  return _read(file, buffer, static_cast<unsigned int>(std::min<std::size_t>(size, INT_MAX)));
}

void close_input_file(int file) { _close(file); }
