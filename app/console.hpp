// What the tool shows on its standard output.
#pragma once

#include <string_view>

// Hands the text to standard output at once, '\n' ending a line in the host's way. A Windows
// console gets it through its Unicode interface, so that a name in any script shows as itself;
// a file or a pipe gets the bytes.
void print(std::string_view text);

// The same for standard error, where the tool says why the system failed it, so that standard
// output keeps only the report.
void print_error(std::string_view text);

// True when standard error is a terminal (a console on Windows), where a line can be redrawn.
bool standard_error_is_terminal();
