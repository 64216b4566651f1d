// An output file that an interruption must not leave behind half written.
#pragma once

#include <filesystem>

// Makes a limit on processor time warn before it ends the run. A limit set as the shell's ulimit
// -t sets it, with the soft limit equal to the hard one, lets the kernel kill the process
// outright, leaving a partial file; a soft limit a second lower sends the signal the guard
// catches first. A hard limit of a second leaves no room for that.
void leave_room_before_the_processor_time_limit();

// From now on interruptions wait until the guard is set up, so that a file made meanwhile is
// never left behind. False when they cannot be held back.
bool hold_interruptions();

// From now on an interruption (Ctrl-C, a request to terminate, the terminal or console window
// closing, any signal that would end the process) discards the file if this run made it or has
// claimed it, then ends the process as it would have ended anyway. A broken pipe or a file size
// limit no longer ends the process: the write fails. Held interruptions then come. False when
// the guard cannot be set up; interruptions stay held then. `path` names the file through no
// link, and both stay valid until the guard is released.
bool guard_output_file(int file, const std::filesystem::path& path, bool created);

// The file is about to be emptied: from now an interruption discards it even if it was there
// before the run.
void claim_output_file();

// Interruptions end the process as before and leave the file alone.
void release_output_file_guard();
