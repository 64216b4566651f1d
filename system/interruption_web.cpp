#include "system/interruption.hpp"

// Nothing interrupts a run in a page: no signal ever arrives, and closing the page takes its
// in-memory file system, the symbol file with it, along. So there is nothing to hold or guard.
void leave_room_before_the_processor_time_limit() {}

bool hold_interruptions() { return true; }

bool guard_output_file(int /*file*/, const std::filesystem::path& /*path*/, bool /*created*/) {
  return true;
}

void note_interruptions(const interruption_notes* /*notes*/) {}

void claim_output_file() {}

void release_output_file_guard() {}
