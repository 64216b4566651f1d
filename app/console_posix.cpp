#include <unistd.h>

#include "app/console.hpp"
#include "system/output_file.hpp"

// Straight to the system, as the symbol file is written: no stream to set up at start-up, and
// nothing held back. A console that takes nothing, or has gone, has nothing more to show.
void print(std::string_view text) { static_cast<void>(write_output(STDOUT_FILENO, text)); }

void print_error(std::string_view text) { static_cast<void>(write_output(STDERR_FILENO, text)); }

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }
