#include <cerrno>

#include "tests/system/faults/system_error_setting.hpp"
#include "tests/system/faults/system_faults.hpp"

void set_system_error(int code) { errno = code; }

// A failing device: no call on an ordinary file in a temporary folder gives it.
int injected_reason() { return EIO; }
