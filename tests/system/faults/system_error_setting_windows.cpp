#include <windows.h>

#include "tests/system/faults/system_error_setting.hpp"
#include "tests/system/faults/system_faults.hpp"

void set_system_error(int code) { SetLastError(static_cast<DWORD>(code)); }

// A failing device: no call on an ordinary file in a temporary folder gives it.
int injected_reason() { return ERROR_IO_DEVICE; }
