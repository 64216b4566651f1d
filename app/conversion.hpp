// One conversion as every front end runs it, the console's and the page's: the checks in their
// order, every message and report line, and the symbol file.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

// Converts the library and gives the exit status: 0 after a complete conversion, 1 after a
// failure, which has been printed: its message on standard output, the system's reason, where
// it gave one, on standard error. The time line counts from `start_time`. A library that does
// not exist gets `advice_when_missing` after its reason.
int convert_library(const std::string& library_path,
                    std::chrono::steady_clock::time_point start_time,
                    std::string_view advice_when_missing = {});

// True when the library file can be opened for reading; otherwise prints why.
bool check_library_readable(const std::string& library_path,
                            std::string_view advice_when_missing = {});

// Prints the library's size in whole KiB and the rest of the size line.
void report_library_size(const std::string& library_path);
