#include "app/messages.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/console.hpp"
#include "app/formatted_line.hpp"
#include "app/shown_name.hpp"
#include "convert/assembler_symbol.hpp"
#include "system/file_identity.hpp"
#include "system/system_error.hpp"

namespace {

// Why the size line shows 0 for a library that is not empty: a pipe or a FIFO, or a file that
// the system gives no size, as /proc's.
constexpr std::string_view no_size_for_no_file =
    "its size is known only once it is read (it is no regular file), so it shows as 0";
constexpr std::string_view no_size_for_a_file =
    "its size is known only once it is read (the system gives 0 for it), so it shows as 0";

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

}  // namespace

void explain(const failure_reason& reason, std::string_view advice, std::string_view what) {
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

int report_failure(std::string_view message, std::string_view path,
                   const std::optional<failure_reason>& reason, std::string_view advice) {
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

int refuse_device_as_library(const std::string& library_path) {
  return report_failure(
      "Error opening file ", library_path,
      failure_reason{library_path, 0,
                     "is the name of a device on Windows, not of a file; rename the library"});
}

void report_unopened_library(const library_paths& paths, bool device_name,
                             std::string_view advice_when_missing) {
  const std::string& library_path = paths.library;
  const failure_reason reason{library_path, last_system_error()};
  // An empty argument names nothing: shown as the shell writes it, so that it can be seen.
  if (library_path.empty()) {
    report_failure("Error opening file ", "''",
                   failure_reason{"''", 0, "the library's name is empty"}, advice_when_missing);
    return;
  }
  if (device_name) {
    refuse_device_as_library(library_path);
    return;
  }
  const named_file named = identity_of_named_file(paths.library_file);
  if (named.directory) {
    report_failure("Error opening file ", library_path,
                   failure_reason{library_path, 0, "is a folder, not a library file"});
    return;
  }
  report_failure("Error opening file ", library_path, reason,
                 named.exists ? std::string_view{} : advice_when_missing);
}

const interruption_notes& notes_on_a_terminal() {
  static constexpr interruption_notes notes = {
      "\r                                        \r",
      "tervox: interrupted: no partial symbol file is left\n",
      "tervox: interrupted before writing: the symbol file is as it was\n",
      "tervox: interrupted: a partial symbol file is left, which could not be removed\n"};
  return notes;
}

std::optional<input_file_state> report_library_size(int library, const std::string& library_path) {
  const std::optional<input_file_state> state = state_of_input_file(library);
  print_formatted("->Library size: %lld KBytes.\n",
                  static_cast<long long>(state ? state->size / 1024 : 0));
  if (!state) {
    explain({library_path, 0, no_size_for_no_file}, {});
  }
  return state;
}

void note_size_known_once_read(const std::string& library_path) {
  explain({library_path, 0, no_size_for_a_file}, {});
}

int report_read_failure(const library_read& read, const std::string& library_path) {
  switch (read.outcome) {
    case read_outcome::utf16:
      return report_failure("Error: file is UTF-16, save it as UTF-8 or ANSI: ", library_path);
    case read_outcome::utf32:
      return report_failure("Error: file is UTF-32, save it as UTF-8 or ANSI: ", library_path);
    case read_outcome::changed:
      return refuse_changed_library(library_path, read.size_at_start, read.size_once_read);
    case read_outcome::read:
    case read_outcome::failed:
      break;
  }
  return report_failure("Error reading file ", library_path,
                        failure_reason{library_path, read.system_error});
}

int refuse_replaced_library(const std::string& library_path) {
  return report_failure("Error reading file ", library_path,
                        failure_reason{library_path, 0,
                                       "the library was replaced or removed while it was read; "
                                       "convert it again once nothing is writing to it"});
}

int report_write_failure(const write_result& written, const std::string& library_path,
                         const std::string& symbol_path) {
  if (written.outcome == write_outcome::would_overwrite_library) {
    return refuse_to_overwrite_library(library_path, symbol_path);
  }
  switch (written.failure) {
    case write_failure::dangling_link:
      return report_failure(
          "Error writing file ", symbol_path,
          failure_reason{symbol_path, 0,
                         "is a link to a file that does not exist; remove the link, or make the "
                         "file it names"});
    case write_failure::device_name:
      return report_failure(
          "Error writing file ", symbol_path,
          failure_reason{symbol_path, 0,
                         "is the name of a device on Windows, not of a file; rename the library, "
                         "so that its symbol file is named otherwise"});
    case write_failure::system:
      break;
  }
  report_failure("Error writing file ", symbol_path,
                 failure_reason{symbol_path, written.system_error});
  if (written.partial_file_left) {
    // Said, since the file would look like a finished one.
    explain({symbol_path, written.clean_up_error}, {}, "a partial symbol file is left: ");
  }
  return failed_run;
}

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
