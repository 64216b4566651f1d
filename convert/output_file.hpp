// A file written straight through the system's own calls, with no stream buffer between: what
// is handed over reaches the system at once, in one write.
#pragma once

#include <filesystem>
#include <string_view>

// Creates the file, or empties it when it exists, for writing in binary. -1 when it cannot.
int create_output_file(const std::filesystem::path& path);

// Hands the bytes to the system in one write (more only when the system takes fewer at a time).
// False when a write fails.
bool write_output(int file, std::string_view bytes);

// False when the system reports that what was written could not be stored.
bool close_output_file(int file);
