// A file read straight through the system's own calls, into buffers the caller provides.
#pragma once

#include <cstddef>
#include <filesystem>

// Opens the file for reading in binary. -1 when it cannot.
int open_input_file(const std::filesystem::path& path);

// Reads at most `size` bytes, as many as one call of the system gives, and gives their number:
// 0 at the end of the file, -1 when the read fails.
std::ptrdiff_t read_input(int file, char* buffer, std::size_t size);

void close_input_file(int file);
