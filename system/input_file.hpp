// A file read straight through the system's own calls, into buffers the caller provides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

// Opens the file for reading in binary. -1 when it cannot, or when it is a directory, which
// some hosts open for reading although it holds nothing to read; the system's reason then says
// which (last_system_error).
int open_input_file(const std::filesystem::path& path);

// A regular file's length in bytes and the time its content last changed: a file that changes
// while it is read shows another of either afterwards.
struct input_file_state {
  std::int64_t size;
  // In the system's own units, to compare, not to show.
  std::int64_t modified;
  bool operator==(const input_file_state&) const = default;
};

// The state of the open file, read without moving in it. Absent for anything but a regular
// file (a pipe, a FIFO, a device), whose size is known only once it is read, and when the
// system cannot tell.
std::optional<input_file_state> state_of_input_file(int file);

// How many bytes a regular file holds from the current position on; -1 when the system cannot
// tell, or when the file is no regular file and so has no size.
std::int64_t remaining_input(int file);

// Reads at most `size` bytes, as many as one call of the system gives, and gives their number:
// 0 at the end of the file, -1 when the read fails.
std::ptrdiff_t read_input(int file, char* buffer, std::size_t size);

void close_input_file(int file);
