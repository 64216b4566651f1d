// Names as the console shows them: a name from a file system may hold any byte, and a control
// byte would move the cursor, set the window's title or end a line for the name's owner.
#pragma once

#include <string_view>

// Prints the name through `print_text` with each control escaped as C writes it: C0 and DEL
// ("\n", "\x1B"), C1 as UTF-8 writes it ("\xC2\x9B") and as a byte alone ("\x9B"), and the
// direction controls, which would reorder the text after them ("\u202E"); every other byte
// stays as it is. Needs no memory, so that a report of a lack of memory can name its file.
void print_name(std::string_view name, void (*print_text)(std::string_view));
