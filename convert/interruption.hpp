// An output file that an interruption must not leave behind half written.
#pragma once

#include <filesystem>

// From now on, an interruption (Ctrl-C, a request to terminate, the terminal or console window
// closing) empties the open file and removes it, then ends the process as it would have ended
// anyway. A file size limit no longer ends the process: the write that passes it fails.
// `path` names the file through no link, and both stay valid until the file is kept.
void discard_on_interruption(int file, const std::filesystem::path& path);

// Interruptions end the process as before and leave the file alone.
void keep_on_interruption();
