#include "app/conversion.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/console.hpp"
#include "app/shown_name.hpp"
#include "convert/assembler_symbol.hpp"
#include "convert/library_reader.hpp"
#include "convert/symbol_file_path.hpp"
#include "convert/symbol_file_writer.hpp"
#include "system/device_name.hpp"
#include "system/file_identity.hpp"
#include "system/file_system_path.hpp"
#include "system/input_file.hpp"
#include "system/interruption.hpp"
#include "system/system_error.hpp"

namespace {

constexpr int failed_run = 1;

// Why a path failed the run: the system's code for it, or words of the tool's own where the
// system's would name the wrong cause.
struct failure_reason {
  std::string_view path;
  int code;
  std::string_view own_words = {};
};

void explain(const failure_reason& reason, std::string_view advice, std::string_view what = {}) {
  const std::string text = !reason.own_words.empty() ? std::string(reason.own_words)
                           : reason.code == 0        ? std::string("the system gave no reason")
                                                     : system_error_text(reason.code);
  print_error("tervox: ");
  print_name(reason.path, print_error);
  print_error(": ");
  print_error(what);
  print_error(text);
  // The advice may name the library too.
  print_name(advice, print_error);
  print_error("\n");
}

// The message is printed in pieces, so that reporting a lack of memory needs none. Standard
// output keeps the message alone; the reason, where there is one, goes to standard error.
int report_failure(std::string_view message, std::string_view path,
                   const std::optional<failure_reason>& reason = std::nullopt,
                   std::string_view advice = {}) {
  print(message);
  print_name(path, print);
  print("\n");
  if (reason) {
    explain(*reason, advice);
  }
  return failed_run;
}

// A library named like its own symbol file is the one refusal a rename mends, and the only one
// whose cause the name shows; a link to the library in the symbol file's place is seen there.
int refuse_to_overwrite_library(const std::string& library_path, const std::string& symbol_path) {
  const bool named_like_its_symbols =
      std::equal(library_path.begin(), library_path.end(), symbol_path.begin(), symbol_path.end(),
                 [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
                 });
  return report_failure(
      "Error: symbol file would overwrite library file ", library_path,
      named_like_its_symbols
          ? std::optional(failure_reason{library_path, 0,
                                         "its symbol file would take its own name; rename the "
                                         "library so that its name does not end in .asm"})
          : std::nullopt);
}

// The whole line at once, formatted on the stack.
template <typename... Values>
std::string_view format_line(std::array<char, 96>& line, const char* format, Values... values) {
  const int length = std::snprintf(line.data(), line.size(), format, values...);
  return length > 0 ? std::string_view(line.data(),
                                       std::min(static_cast<std::size_t>(length), line.size() - 1))
                    : std::string_view{};
}

template <typename... Values>
void print_formatted(const char* format, Values... values) {
  std::array<char, 96> line{};
  print(format_line(line, format, values...));
}

template <typename... Values>
void print_error_formatted(const char* format, Values... values) {
  std::array<char, 96> line{};
  print_error(format_line(line, format, values...));
}

// A device's name opens the device, or nothing, rather than the user's file.
int refuse_device_as_library(const std::string& library_path) {
  return report_failure(
      "Error opening file ", library_path,
      failure_reason{library_path, 0,
                     "is the name of a device on Windows, not of a file; rename the library"});
}

void report_unopened_library(const std::string& library_path,
                             std::string_view advice_when_missing) {
  const failure_reason reason{library_path, last_system_error()};
  // An empty argument names nothing: shown as the shell writes it, so that it can be seen.
  if (library_path.empty()) {
    report_failure("Error opening file ", "''",
                   failure_reason{"''", 0, "the library's name is empty"}, advice_when_missing);
    return;
  }
  if (names_a_device(to_file_system_path(library_path))) {
    refuse_device_as_library(library_path);
    return;
  }
  const named_file named = identity_of_named_file(to_file_system_path(library_path));
  if (named.directory) {
    report_failure("Error opening file ", library_path,
                   failure_reason{library_path, 0, "is a folder, not a library file"});
    return;
  }
  report_failure("Error opening file ", library_path, reason,
                 named.exists ? std::string_view{} : advice_when_missing);
}

// The symbol file is the library: the same file, whatever name or link leads to it. A name the
// system cannot look up is left to the writer, which says why it cannot open it.
bool symbol_file_is_library(const std::optional<file_identity>& library,
                            const std::string& symbol_path) {
  const named_file symbol_file = identity_of_named_file(to_file_system_path(symbol_path));
  return library && symbol_file.identity && *symbol_file.identity == *library;
}

// The library's name no longer leads to the file that was read: a symbol file of that would
// name the wrong library's symbols. Where the system cannot tell, the writer's own look at the
// library decides.
bool was_replaced(const std::string& library_path, const std::optional<file_identity>& read) {
  const named_file now = identity_of_named_file(to_file_system_path(library_path));
  return !now.exists || (read && now.identity && *now.identity != *read);
}

// The progress line: shown once a run has taken a second, then redrawn at most ten times a
// second, on standard error alone.
struct progress_line {
  bool enabled;
  std::chrono::steady_clock::time_point start_time;
  std::chrono::steady_clock::time_point last_shown = {};
  std::size_t shown_length = 0;
};

bool progress_due(progress_line& progress) {
  const auto now = std::chrono::steady_clock::now();
  if (!progress.enabled || now - progress.start_time < std::chrono::seconds(1) ||
      (progress.shown_length != 0 && now - progress.last_shown < std::chrono::milliseconds(100))) {
    return false;
  }
  progress.last_shown = now;
  return true;
}

void print_spaces(std::size_t count) {
  constexpr std::string_view spaces = "                                                        ";
  print_error(spaces.substr(0, std::min(spaces.size(), count)));
}

// Draws the line anew over the one before, blanking what is left of a longer one.
void show_progress(progress_line& progress, std::string_view text) {
  print_error("\r");
  print_error(text);
  if (text.size() < progress.shown_length) {
    print_spaces(progress.shown_length - text.size());
  }
  progress.shown_length = std::max(progress.shown_length, text.size());
}

// Leaves the cursor where the line began, so that what comes next takes its place.
void erase_progress(progress_line& progress) {
  if (progress.shown_length == 0) {
    return;
  }
  print_error("\r");
  print_spaces(progress.shown_length);
  print_error("\r");
  progress.shown_length = 0;
}

void show_reading_progress(progress_line& progress, std::uint64_t bytes_read, std::int64_t size) {
  if (!progress_due(progress)) {
    return;
  }
  std::array<char, 96> line{};
  constexpr std::uint64_t mebibyte = std::uint64_t{1024} * 1024;
  show_progress(progress,
                size > 0
                    ? format_line(line, "tervox: reading the library: %llu%%",
                                  static_cast<unsigned long long>(std::min<std::uint64_t>(
                                      100, bytes_read * 100 / static_cast<std::uint64_t>(size))))
                    : format_line(line, "tervox: reading the library: %llu MiB",
                                  static_cast<unsigned long long>(bytes_read / mebibyte)));
}

void show_writing_progress(progress_line& progress, std::uint64_t lines_written,
                           std::uint64_t line_count) {
  if (!progress_due(progress)) {
    return;
  }
  std::array<char, 96> line{};
  show_progress(progress,
                format_line(line, "tervox: writing the symbol file: %llu%%",
                            static_cast<unsigned long long>(
                                line_count == 0 ? 100 : lines_written * 100 / line_count)));
}

// What an interruption while the symbol file is written leaves, said on a terminal in the
// progress line's place.
constexpr interruption_notes notes_on_a_terminal = {
    "\r                                        \r",
    "tervox: interrupted: no partial symbol file is left\n",
    "tervox: interrupted before writing: the symbol file is as it was\n",
    "tervox: interrupted: a partial symbol file is left, which could not be removed\n"};

// Why the size line shows 0 for a library that is not empty: a pipe or a FIFO, or a file that
// the system gives no size, as /proc's.
constexpr std::string_view no_size_for_no_file =
    "its size is known only once it is read (it is no regular file), so it shows as 0";
constexpr std::string_view no_size_for_a_file =
    "its size is known only once it is read (the system gives 0 for it), so it shows as 0";

// Prints the size line of the open library. A size that cannot be known before reading (a pipe,
// a FIFO) prints as 0, and standard error says why. Gives the state the size came from.
std::optional<input_file_state> report_library_size(int library, const std::string& library_path) {
  const std::optional<input_file_state> state = state_of_input_file(library);
  print_formatted("->Library size: %lld KBytes.\n",
                  static_cast<long long>(state ? state->size / 1024 : 0));
  if (!state) {
    explain({library_path, 0, no_size_for_no_file}, {});
  }
  return state;
}

// What was read is a mix of two versions of the library, and the size line names neither.
int refuse_changed_library(const std::string& library_path, std::int64_t size_at_start,
                           std::int64_t size_once_read) {
  const std::string words = "the library changed while it was read (" +
                            std::to_string(size_at_start) + " bytes when the run began, " +
                            std::to_string(size_once_read) +
                            " once read); convert it again once nothing is writing to it";
  return report_failure("Error reading file ", library_path,
                        failure_reason{library_path, 0, words});
}

void print_warning_start(const std::string& library_path, std::uint64_t line) {
  print_error("tervox: ");
  print_name(library_path, print_error);
  print_error_formatted(":%llu: warning: ", static_cast<unsigned long long>(line));
}

// What is wrong with the name, if anything; true when something was said.
bool print_name_problem(const entry_warning& warning) {
  if (warning.bad_name && warning.name.empty()) {
    print_error("the symbol name is empty");
    return true;
  }
  if (!warning.bad_name && warning.reserved == reserved_name::none) {
    return false;
  }
  print_error("'");
  print_name(warning.name, print_error);
  print_error(warning.bad_name ? "' is not a symbol name an assembler takes"
              : warning.reserved == reserved_name::section
                  ? "' is a section's name to an assembler, which will not set it as a symbol"
                  : "' is an assembler's location counter: the line moves where it assembles, "
                    "and sets no symbol");
  return true;
}

void print_entry_warning(const std::string& library_path, const entry_warning& warning) {
  print_warning_start(library_path, warning.library_line);
  bool said = print_name_problem(warning);
  if (warning.bad_address) {
    print_error(said ? ", and the address '0x" : "the address '0x");
    print_name(warning.address, print_error);
    print_error("' is not eight hex digits");
    said = true;
  }
  if (warning.tab_in_fields && said) {
    print_error("; a tab does not part the fields, only spaces do");
  }
  if (warning.lone_carriage_return) {
    print_error(said ? "; " : "");
    print_error(
        "the line holds a CR with no LF after it, and only LF ends a line, so the next "
        "line is part of it");
  }
  print_error("\n");
}

// The symbol lines an assembler would refuse, each named by its library line, and a library
// that the tool reads as one line; at most a screenful, then how many more there are.
std::uint64_t report_warnings(const std::string& library_path, const library_read& read,
                              const write_result& written) {
  if (read.only_lone_carriage_returns) {
    print_warning_start(library_path, 1);
    print_error("the lines end in CR alone, and only LF ends a line, so the file is one line\n");
  }
  for (const entry_warning& warning : written.warnings) {
    print_entry_warning(library_path, warning);
  }
  if (written.warning_count > written.warnings.size()) {
    print_error("tervox: ");
    print_name(library_path, print_error);
    const std::uint64_t more = written.warning_count - written.warnings.size();
    print_error_formatted(
        more == 1 ? ": %llu more warning like these\n" : ": %llu more warnings like these\n",
        static_cast<unsigned long long>(more));
  }
  return written.warning_count + (read.only_lone_carriage_returns ? 1 : 0);
}

// The run while the library is open: the refusal of a symbol file that is the library, the
// banner and the size line, and the reading. Absent when the run was refused.
std::optional<library_read> read_open_library(int library, const std::string& library_path,
                                              const std::string& symbol_path,
                                              progress_line& progress) {
  if (symbol_file_is_library(identity_of_open_file(library), symbol_path)) {
    refuse_to_overwrite_library(library_path, symbol_path);
    return std::nullopt;
  }
  print("/**/Tervox /**/\n");
  const std::optional<input_file_state> opened = report_library_size(library, library_path);
  library_read read = read_library_entries(library, opened, [&](std::uint64_t bytes_read) {
    show_reading_progress(progress, bytes_read, opened ? opened->size : -1);
  });
  erase_progress(progress);
  if (read.size_known_once_read) {
    explain({library_path, 0, no_size_for_a_file}, {});
  }
  if (read.outcome == read_outcome::read && was_replaced(library_path, read.entries->library)) {
    report_failure("Error reading file ", library_path,
                   failure_reason{library_path, 0,
                                  "the library was replaced or removed while it was read; convert "
                                  "it again once nothing is writing to it"});
    return std::nullopt;
  }
  return read;
}

// The conversion from the open library on; it closes the library once it is read.
int convert_open_library(int library, const conversion_request& request,
                         conversion_result& result) {
  progress_line progress{request.show_progress, request.start_time};
  std::optional<library_read> read;
  try {
    read = read_open_library(library, request.library_path, result.symbol_path, progress);
  } catch (...) {
    close_input_file(library);
    throw;
  }
  close_input_file(library);
  const std::string& library_path = request.library_path;
  if (!read) {
    return failed_run;
  }
  switch (read->outcome) {
    case read_outcome::read:
      break;
    case read_outcome::utf16:
      return report_failure("Error: file is UTF-16, save it as UTF-8 or ANSI: ", library_path);
    case read_outcome::utf32:
      return report_failure("Error: file is UTF-32, save it as UTF-8 or ANSI: ", library_path);
    case read_outcome::failed:
      return report_failure("Error reading file ", library_path,
                            failure_reason{library_path, read->system_error});
    case read_outcome::changed:
      return refuse_changed_library(library_path, read->size_at_start, read->size_once_read);
  }
  // A screenful of warnings, with the report's lines below them.
  constexpr std::size_t warnings_shown = 20;
  const std::uint64_t entry_count = read->entries->lines.size();
  if (request.show_progress) {
    note_interruptions(&notes_on_a_terminal);
  }
  // The writer releases the entries before the clock is read.
  const write_result written = write_symbol_file(
      library_path, *std::move(read->entries), warnings_shown, [&](std::uint64_t lines_written) {
        show_writing_progress(progress, lines_written, entry_count);
      });
  note_interruptions(nullptr);
  erase_progress(progress);
  const std::string& symbol_path = result.symbol_path;
  switch (written.outcome) {
    case write_outcome::written:
      break;
    case write_outcome::would_overwrite_library:
      return refuse_to_overwrite_library(library_path, result.symbol_path);
    case write_outcome::failed:
      switch (written.failure) {
        case write_failure::system:
          report_failure("Error writing file ", symbol_path,
                         failure_reason{symbol_path, written.system_error});
          if (written.partial_file_left) {
            // Said, since the file would look like a finished one.
            explain({symbol_path, written.clean_up_error}, {}, "a partial symbol file is left: ");
          }
          return failed_run;
        case write_failure::dangling_link:
          return report_failure(
              "Error writing file ", symbol_path,
              failure_reason{symbol_path, 0,
                             "is a link to a file that does not exist; remove the link, or make "
                             "the file it names"});
        case write_failure::device_name:
          return report_failure(
              "Error writing file ", symbol_path,
              failure_reason{symbol_path, 0,
                             "is the name of a device on Windows, not of a file; rename the "
                             "library, so that its symbol file is named otherwise"});
      }
  }
  result.warning_count = report_warnings(library_path, *read, written);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - request.start_time);
  // Six significant digits, in the stream's default notation: 16 ms print as 16.
  print_formatted("Done! Time: %gms\n", static_cast<double>(elapsed.count()));
  return 0;
}

}  // namespace

conversion_result convert_library(const conversion_request& request) {
  conversion_result result{failed_run};
  try {
    std::string symbol_path = derive_symbol_file_path(request.library_path);
    // Opened once: the check, the size and the entries all come from this one descriptor, so
    // that a FIFO's writer or a file replaced meanwhile cannot part them.
    const std::filesystem::path library_file = to_file_system_path(request.library_path);
    const bool device_name = names_a_device(library_file);
    const int library = open_input_file(library_file);
    if (library < 0) {
      report_unopened_library(request.library_path, request.advice_when_missing);
      return result;
    }
    // Where the system no longer keeps a device's name, the name opens a file.
    if (device_name && !state_of_input_file(library)) {
      close_input_file(library);
      refuse_device_as_library(request.library_path);
      return result;
    }
    result.symbol_path = std::move(symbol_path);
    result.status = convert_open_library(library, request, result);
  } catch (const std::bad_alloc&) {
    result.status = report_failure("Error: not enough memory for file ", request.library_path);
  }
  return result;
}
