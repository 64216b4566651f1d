// Names as the console shows them: a name from a file system may hold any byte, and a control
// byte would move the cursor, set the window's title or end a line for the name's owner.
#pragma once

#include <string_view>

// Prints the name through `print_text` with each control byte (C0, DEL, and C1 as UTF-8 writes
// it) escaped as C writes it ("\n", "\x1B", "\xC2\x9B"); every other byte stays as it is.
// Needs no memory, so that a report of a lack of memory can name its file.
void print_name(std::string_view name, void (*print_text)(std::string_view));
