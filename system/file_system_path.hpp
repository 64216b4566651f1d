// The name the file system gets for a path the tool holds as bytes.
#pragma once

#include <filesystem>
#include <string>

// The same bytes on POSIX. On Windows the bytes are read as UTF-8, which is how the tool holds
// its arguments there, so that names outside the ANSI code page open too.
std::filesystem::path to_file_system_path(const std::string& path);
