// A file written straight through the system's own calls, with no stream buffer between: what
// is handed over reaches the system at once, in one write.
#pragma once

#include <filesystem>
#include <string_view>

struct output_file {
  // -1 when the file could not be opened.
  int descriptor = -1;
  // Opening found no file by that name, so it may be made.
  bool missing = false;
  // Made by this run: a run that ends without writing it leaves nothing behind.
  bool created = false;
  // Not opened, since the name is a link that leads nowhere.
  bool dangling_link = false;
  // Not opened, since the name is a device's on this system rather than a file's.
  bool device_name = false;
};

// Opens the file for writing in binary and leaves what it holds alone until it is emptied. An
// open that must wait, as a FIFO's does for its reader, waits.
output_file open_existing_output_file(const std::filesystem::path& path);

// Makes the file and opens it for writing in binary; fails when the name is taken meanwhile, or
// by a link that leads nowhere.
output_file create_output_file(const std::filesystem::path& path);

// Empties a regular file; anything else, a device say, has nothing to empty. False when a
// regular file cannot be emptied.
bool empty_output_file(int file);

// Hands the bytes to the system in one write (more only when the system takes fewer at a time).
// False when a write fails or stores nothing.
bool write_output(int file, std::string_view bytes);

// Empties a regular file through its descriptor and removes its name while `path` still names
// that same file: a file that someone put in its place is left as it is, and so is a device.
// Gives 0 when no partial content is left (the file is gone, or left empty), or else the
// system's reason why it could be neither emptied nor removed. Safe to call from a signal
// handler on POSIX and allocates nothing.
int discard_output_file(int file, const std::filesystem::path& path) noexcept;

// A second descriptor of the same file: it still reaches the file once the first is closed.
// -1 when the system gives none.
int duplicate_output_file(int file);

// False when the system reports that what was written could not be stored.
bool close_output_file(int file);
