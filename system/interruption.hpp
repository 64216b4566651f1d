// An output file that an interruption must not leave behind half written.
#pragma once

#include <filesystem>
#include <string_view>

// Makes a limit on processor time warn before it ends the run. A limit set as the shell's ulimit
// -t sets it, with the soft limit equal to the hard one, lets the kernel kill the process
// outright, leaving a partial file; a soft limit a second lower sends the signal the guard
// catches first. Where the hard limit is a single second, a timer on the process's processor
// time sends that signal half a second before it instead.
void leave_room_before_the_processor_time_limit();

// What an interruption says on standard error once it has cleaned up, by what it left: each
// note is one whole line, written as it stands, after `first`.
struct interruption_notes {
  // What clears the way, a progress line say.
  std::string_view first;
  // The run's file is gone (or, where its name could not be removed, left empty).
  std::string_view no_file_left;
  // The file was there before the run and had not been claimed: it is as it was.
  std::string_view file_as_it_was;
  // The file could be neither emptied nor removed.
  std::string_view partial_file_left;
};

// From now on an interruption that cleans up writes one of the notes; none once `notes` is
// null. The notes stay valid until then. Windows writes none.
void note_interruptions(const interruption_notes* notes);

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
