#include "app/conversion.hpp"

#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "app/console.hpp"
#include "app/formatted_line.hpp"
#include "app/messages.hpp"
#include "app/progress_line.hpp"
#include "convert/library_reader.hpp"
#include "convert/symbol_file_path.hpp"
#include "convert/symbol_file_writer.hpp"
#include "system/device_name.hpp"
#include "system/file_identity.hpp"
#include "system/input_file.hpp"
#include "system/interruption.hpp"

namespace {

// The symbol file is the library: the same file, whatever name or link leads to it. A name the
// system cannot look up is left to the writer, which says why it cannot open it.
bool symbol_file_is_library(const std::optional<file_identity>& library,
                            const library_paths& paths) {
  const named_file symbol_file = identity_of_named_file(paths.symbol_file);
  return library && symbol_file.identity && *symbol_file.identity == *library;
}

// The library's name no longer leads to the file that was read: a symbol file of that would
// name the wrong library's symbols. Where the system cannot tell, the writer's own look at the
// library decides.
bool was_replaced(const library_paths& paths, const std::optional<file_identity>& read) {
  const named_file now = identity_of_named_file(paths.library_file);
  return !now.exists || (read && now.identity && *now.identity != *read);
}

// The run while the library is open: the refusal of a symbol file that is the library, the
// banner and the size line, and the reading. Absent when the run was refused, which is said,
// and why is kept in `failure`.
std::optional<library_read> read_open_library(int library, const library_paths& paths,
                                              progress_line& progress, run_failure& failure) {
  const std::string& library_path = paths.library;
  if (symbol_file_is_library(identity_of_open_file(library), paths)) {
    refuse_to_overwrite_library(library_path, paths.symbols);
    failure = run_failure::would_overwrite_library;
    return std::nullopt;
  }
  print("/**/Tervox /**/\n");
  const std::optional<input_file_state> opened = report_library_size(library, library_path);
  library_read read = read_library_entries(library, opened, [&](std::uint64_t bytes_read) {
    show_reading_progress(progress, bytes_read, opened ? opened->size : -1);
  });
  erase_progress(progress);
  if (read.size_known_once_read) {
    note_size_known_once_read(library_path);
  }
  if (read.outcome != read_outcome::read) {
    report_read_failure(read, library_path);
    failure = run_failure::not_read;
    return std::nullopt;
  }
  if (was_replaced(paths, read.entries->library)) {
    refuse_replaced_library(library_path);
    failure = run_failure::not_read;
    return std::nullopt;
  }
  return read;
}

// The conversion from the open library on; it closes the library once it is read.
run_failure convert_open_library(int library, const conversion_request& request,
                                 const library_paths& paths, std::uint64_t& warning_count) {
  progress_line progress{request.show_progress, request.start_time};
  std::optional<library_read> read;
  run_failure failure = run_failure::none;
  try {
    read = read_open_library(library, paths, progress, failure);
  } catch (...) {
    close_input_file(library);
    throw;
  }
  close_input_file(library);
  if (!read) {
    return failure;
  }
  // A screenful of warnings, with the report's lines below them.
  constexpr std::size_t warnings_shown = 20;
  const std::uint64_t entry_count = read->entries->lines.size();
  if (request.show_progress) {
    note_interruptions(&notes_on_a_terminal());
  }
  // The writer releases the entries before the clock is read.
  const write_result written = write_symbol_file(
      paths, *std::move(read->entries), warnings_shown, [&](std::uint64_t lines_written) {
        show_writing_progress(progress, lines_written, entry_count);
      });
  note_interruptions(nullptr);
  erase_progress(progress);
  if (written.outcome != write_outcome::written) {
    report_write_failure(written, paths.library, paths.symbols);
    return written.outcome == write_outcome::would_overwrite_library
               ? run_failure::would_overwrite_library
               : run_failure::not_written;
  }
  warning_count = report_warnings(paths.library, *read, written);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - request.start_time);
  // Six significant digits, in the stream's default notation: 16 ms print as 16.
  print_formatted("Done! Time: %gms\n", static_cast<double>(elapsed.count()));
  return run_failure::none;
}

}  // namespace

conversion_result convert_library(const conversion_request& request) {
  conversion_result result{failed_run, run_failure::not_opened};
  try {
    const library_paths paths = paths_of_library(request.library_path);
    // Opened once: the check, the size and the entries all come from this one descriptor, so
    // that a FIFO's writer or a file replaced meanwhile cannot part them.
    const bool device_name = names_a_device(paths.library_file);
    const int library = open_input_file(paths.library_file);
    if (library < 0) {
      report_unopened_library(paths, device_name, request.advice_when_missing);
      return result;
    }
    // Where the system no longer keeps a device's name, the name opens a file.
    if (device_name && !state_of_input_file(library)) {
      close_input_file(library);
      refuse_device_as_library(paths.library);
      return result;
    }
    result.symbol_path = paths.symbols;
    result.failure = convert_open_library(library, request, paths, result.warning_count);
    result.status = result.failure == run_failure::none ? 0 : failed_run;
  } catch (const std::bad_alloc&) {
    result.status = report_failure("Error: not enough memory for file ", request.library_path);
    result.failure = run_failure::out_of_memory;
  }
  return result;
}
