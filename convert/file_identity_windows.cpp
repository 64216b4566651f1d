/*
 * Tells an open file by its volume's serial number and its file index, joined from two 32-bit
 * halves, or gives nothing when a call fails.
 */
#include <io.h>
#include <windows.h>

#include "convert/file_identity.hpp"

std::optional<file_identity> identity_of_open_file(int file) {
  BY_HANDLE_FILE_INFORMATION information{};
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file));
  if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &information) == 0) {
    return std::nullopt;
  }
  return file_identity{information.dwVolumeSerialNumber,
                       std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}
