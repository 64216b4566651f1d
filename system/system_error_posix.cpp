/*
 * Reports failures through the C library's errno and strerror.
 */
#include <cerrno>
#include <cstring>

#include "system/system_error.hpp"

int last_system_error() { return errno; }

// Copied, as a later strerror may overwrite its text.
std::string system_error_text(int code) { return std::strerror(code); }
