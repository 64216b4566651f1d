// Names that the system keeps for its devices rather than for files.
#pragma once

#include <filesystem>

// True for a name that opens a device on this system whatever folder it is in: on Windows NUL,
// CON, AUX, PRN, COM1 to COM9 and LPT1 to LPT9, with any extension, in any letter case, and
// with a colon after them (nul:, NUL:.vkp). None on POSIX, where a device is a file in a folder
// of its own.
bool names_a_device(const std::filesystem::path& path);
