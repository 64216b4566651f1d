#include <windows.h>

#include <atomic>

#include "system/interruption.hpp"
#include "system/output_file.hpp"

// The console runs a control handler on a thread of its own, with nothing but what it finds
// here: the one file being written, and how far the guard has come.
namespace {

enum guard_state : int { unguarded, holding, guarding };

std::atomic<int> state{unguarded};
std::atomic<int> guarded_file{-1};
std::atomic<bool> file_is_ours{false};
std::atomic<const std::filesystem::path*> guarded_path{nullptr};

// Every console event, Ctrl-C and Ctrl-Break, the window closing, logoff and shutdown, ends the
// process once this returns.
BOOL WINAPI discard_and_end(DWORD /*event*/) {
  // While the file is being opened, what it is cannot be told yet: wait until it can.
  while (state.load() == holding) {
    Sleep(1);
  }
  const std::filesystem::path* const path = guarded_path.load();
  if (state.load() == guarding && file_is_ours.load() && path != nullptr) {
    static_cast<void>(discard_output_file(guarded_file.load(), *path));
  }
  return FALSE;  // the default handling ends the process
}

}  // namespace

// Windows sets no limit on a process's processor time of the kind a signal warns of.
void leave_room_before_the_processor_time_limit() {}

bool hold_interruptions() {
  if (state.load() == unguarded) {
    if (SetConsoleCtrlHandler(discard_and_end, TRUE) == 0) {
      return false;
    }
    state = holding;
  }
  return true;
}

// A broken pipe and a file size limit already make a write fail here.
bool guard_output_file(int file, const std::filesystem::path& path, bool created) {
  if (!hold_interruptions()) {
    return false;
  }
  guarded_file = file;
  guarded_path = &path;
  file_is_ours = created;
  state = guarding;
  return true;
}

void note_interruptions(const interruption_notes* /*notes*/) {}

void claim_output_file() { file_is_ours = true; }

void release_output_file_guard() {
  if (state.exchange(unguarded) != unguarded) {
    SetConsoleCtrlHandler(discard_and_end, FALSE);
  }
  file_is_ours = false;
  guarded_file = -1;
  guarded_path = nullptr;
}
