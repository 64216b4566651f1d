// Why the system says a call failed, in its own words.
#pragma once

#include <string>

// The system's code for why the last call failed: errno on POSIX, GetLastError() on Windows.
// Read it at once, before another call can change it. 0 when the system gave no reason.
int last_system_error();

// The system's own text for the code, in the user's language where it has one, as UTF-8.
std::string system_error_text(int code);
