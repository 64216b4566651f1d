// A file read straight through the system's own calls, in blocks the caller provides.
#pragma once

#include <cstddef>
#include <filesystem>

// Opens the file for reading in binary. -1 when it cannot.
int open_input_file(const std::filesystem::path& path);

// Fills the buffer, or as much of it as the file still holds, and gives the number of bytes
// read: fewer than asked only at the end of the file. -1 when a read fails.
std::ptrdiff_t read_input(int file, char* buffer, std::size_t size);

void close_input_file(int file);
