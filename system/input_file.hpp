// A file read straight through the system's own calls, into buffers the caller provides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

// Opens the file for reading in binary. -1 when it cannot, or when it is a directory, which
// some hosts open for reading although it holds nothing to read; the system's reason then says
// which (last_system_error).
int open_input_file(const std::filesystem::path& path);

// The length in bytes of a regular file, read from the open file without moving in it; -1 for
// anything else (a pipe, a FIFO, a device), whose size is known only once it is read, or when
// the system cannot tell.
std::int64_t input_file_size(int file);

// How many bytes a regular file holds from the current position on; -1 when the system cannot
// tell, or when the file is no regular file and so has no size.
std::int64_t remaining_input(int file);

// Reads at most `size` bytes, as many as one call of the system gives, and gives their number:
// 0 at the end of the file, -1 when the read fails.
std::ptrdiff_t read_input(int file, char* buffer, std::size_t size);

void close_input_file(int file);
