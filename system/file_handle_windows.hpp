// The system's handle behind a C runtime descriptor.
#pragma once

#include <io.h>
#include <windows.h>

// INVALID_HANDLE_VALUE when the descriptor is not open. The runtime gives the handle as an
// integer, so the cast cannot be avoided.
inline HANDLE file_handle(int file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(file));  // NOLINT(performance-no-int-to-ptr)
}
