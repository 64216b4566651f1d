// A file written straight through the system's own calls, with no stream buffer between: what
// is handed over reaches the system at once, in one write.
#pragma once

#include <filesystem>
#include <string_view>

// Opens the file for writing in binary, making it when it does not exist, and leaves what it
// holds alone until it is emptied. -1 when it cannot.
int open_output_file(const std::filesystem::path& path);

// Empties a regular file; anything else, a device say, has nothing to empty. False when a
// regular file cannot be emptied.
bool empty_output_file(int file);

// Hands the bytes to the system in one write (more only when the system takes fewer at a time).
// False when a write fails or stores nothing.
bool write_output(int file, std::string_view bytes);

// False when the system reports that what was written could not be stored.
bool close_output_file(int file);
