// The tool's whole run, from its arguments to its exit status, and every console message.
#pragma once

#include <string>

// Converts the library named by the first argument ("lib01.vkp" by default) and returns 0.
// A run that fails prints why, waits for a key press and ends the process with status 1.
int run(int argc, char** argv);

// Returns only when the library file can be opened for reading; otherwise the run fails.
void check_library_readable(const std::string& library_path);

// Prints the library's size in whole KiB and the rest of the size line.
void report_library_size(const std::string& library_path);
