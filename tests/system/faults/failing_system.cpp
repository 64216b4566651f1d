// The system layer's functions as the rest of the tool calls them in the fault build: each
// fails when the plan says so, the way its header says it fails, and otherwise is the real one.
#include "tests/system/faults/real_names.hpp"
// Declared under the real_ names, then the names given back.
#include "system/file_identity.hpp"
#include "system/input_file.hpp"
#include "system/interruption.hpp"
#include "system/output_file.hpp"
#include "tests/system/faults/public_names.hpp"
#include "tests/system/faults/system_faults.hpp"

int open_input_file(const std::filesystem::path& path) {
  return fault_due("open_input_file") ? -1 : real_open_input_file(path);
}

std::optional<input_file_state> state_of_input_file(int file) {
  return fault_due("state_of_input_file") ? std::nullopt : real_state_of_input_file(file);
}

std::int64_t remaining_input(int file) {
  return fault_due("remaining_input") ? -1 : real_remaining_input(file);
}

std::ptrdiff_t read_input(int file, char* buffer, std::size_t size) {
  return fault_due("read_input") ? -1 : real_read_input(file, buffer, size);
}

void close_input_file(int file) { real_close_input_file(file); }

output_file open_existing_output_file(const std::filesystem::path& path) {
  return fault_due("open_existing_output_file") ? output_file{}
                                                : real_open_existing_output_file(path);
}

output_file create_output_file(const std::filesystem::path& path) {
  return fault_due("create_output_file") ? output_file{} : real_create_output_file(path);
}

bool empty_output_file(int file) {
  return !fault_due("empty_output_file") && real_empty_output_file(file);
}

bool write_output(int file, std::string_view bytes) {
  return !fault_due("write_output") && real_write_output(file, bytes);
}

// Neither empties nor removes anything, as when the system refuses both.
int discard_output_file(int file, const std::filesystem::path& path) noexcept {
  return fault_due("discard_output_file") ? injected_reason()
                                          : real_discard_output_file(file, path);
}

int duplicate_output_file(int file) {
  return fault_due("duplicate_output_file") ? -1 : real_duplicate_output_file(file);
}

// A close that reports a failure has closed the file all the same.
bool close_output_file(int file) {
  const bool failed = fault_due("close_output_file");
  return real_close_output_file(file) && !failed;
}

std::optional<file_identity> identity_of_open_file(int file) {
  return fault_due("identity_of_open_file") ? std::nullopt : real_identity_of_open_file(file);
}

// Something is there, and the system cannot tell what.
named_file identity_of_named_file(const std::filesystem::path& path) {
  return fault_due("identity_of_named_file") ? named_file{true, std::nullopt}
                                             : real_identity_of_named_file(path);
}

void leave_room_before_the_processor_time_limit() {
  real_leave_room_before_the_processor_time_limit();
}

bool hold_interruptions() { return !fault_due("hold_interruptions") && real_hold_interruptions(); }

bool guard_output_file(int file, const std::filesystem::path& path, bool created) {
  return !fault_due("guard_output_file") && real_guard_output_file(file, path, created);
}

void claim_output_file() { real_claim_output_file(); }

void release_output_file_guard() { real_release_output_file_guard(); }
