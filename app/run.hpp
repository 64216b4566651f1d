// The tool's whole run in a console, from its arguments to its exit status.
#pragma once

// Converts the library named by the first argument ("lib01.vkp" by default), waits for a key
// press and gives the exit status: 0 after a complete conversion, 1 after a failure.
int run(int argc, char** argv);
