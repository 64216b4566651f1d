#include "app/conversion.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/console.hpp"
#include "convert/library_reader.hpp"
#include "convert/symbol_file_path.hpp"
#include "convert/symbol_file_writer.hpp"
#include "system/file_identity.hpp"
#include "system/file_system_path.hpp"
#include "system/input_file.hpp"
#include "system/system_error.hpp"

namespace {

constexpr int failed_run = 1;

// Why the system failed the run on a path, in its own words on standard error.
struct system_reason {
  std::string_view path;
  int code;
};

void explain(const system_reason& reason, std::string_view advice) {
  const std::string text =
      reason.code == 0 ? std::string("the system gave no reason") : system_error_text(reason.code);
  print_error("tervox: ");
  print_error(reason.path);
  print_error(": ");
  print_error(text);
  print_error(advice);
  print_error("\n");
}

// The message is printed in pieces, so that reporting a lack of memory needs none. Standard
// output keeps the message alone; the system's reason, where it gave one, goes to standard
// error.
int report_failure(std::string_view message, std::string_view path,
                   const std::optional<system_reason>& reason = std::nullopt,
                   std::string_view advice = {}) {
  print(message);
  print(path);
  print("\n");
  if (reason) {
    explain(*reason, advice);
  }
  return failed_run;
}

int refuse_to_overwrite_library(const std::string& library_path,
                                const std::optional<system_reason>& reason = std::nullopt) {
  return report_failure("Error: symbol file would overwrite library file ", library_path, reason);
}

// Whether the symbol file could be the library: the same file, or one the system cannot compare
// with it (and then why). The writer checks again on the file it opens.
struct library_check {
  bool spared;
  std::optional<system_reason> reason;
};

library_check check_symbol_file_spares_library(const std::string& library_path,
                                               const std::string& symbol_path) {
  const named_file symbol_file = identity_of_named_file(to_file_system_path(symbol_path));
  // A symbol file that does not exist yet is no library.
  if (!symbol_file.exists) {
    return {true, std::nullopt};
  }
  if (!symbol_file.identity) {
    return {false, system_reason{symbol_path, last_system_error()}};
  }
  const named_file library = identity_of_named_file(to_file_system_path(library_path));
  if (!library.identity) {
    return {false, system_reason{library_path, last_system_error()}};
  }
  return {*symbol_file.identity != *library.identity, std::nullopt};
}

// The whole line at once, formatted on the stack.
template <typename... Values>
void print_formatted(const char* format, Values... values) {
  std::array<char, 64> line{};
  const int length = std::snprintf(line.data(), line.size(), format, values...);
  if (length > 0) {
    print({line.data(), std::min(static_cast<std::size_t>(length), line.size() - 1)});
  }
}

}  // namespace

bool check_library_readable(const std::string& library_path, std::string_view advice_when_missing) {
  const int library = open_input_file(to_file_system_path(library_path));
  if (library < 0) {
    const system_reason reason{library_path, last_system_error()};
    const bool missing = !identity_of_named_file(to_file_system_path(library_path)).exists;
    report_failure("Error opening file ", library_path, reason,
                   missing ? advice_when_missing : std::string_view{});
    return false;
  }
  close_input_file(library);
  return true;
}

void report_library_size(const std::string& library_path) {
  // A size that cannot be taken reads as -1, so an unmeasurable size prints as 0.
  const int library = open_input_file(to_file_system_path(library_path));
  const std::int64_t size = library < 0 ? -1 : input_file_size(library);
  if (library >= 0) {
    close_input_file(library);
  }
  print_formatted("%lld KBytes.\n", static_cast<long long>(size / 1024));
}

int convert_library(const std::string& library_path,
                    std::chrono::steady_clock::time_point start_time,
                    std::string_view advice_when_missing) {
  try {
    if (!check_library_readable(library_path, advice_when_missing)) {
      return failed_run;
    }
    const std::string symbol_path = derive_symbol_file_path(library_path);
    if (const library_check check = check_symbol_file_spares_library(library_path, symbol_path);
        !check.spared) {
      return refuse_to_overwrite_library(library_path, check.reason);
    }
    print("/**/Tervox /**/\n");
    print("->Library size: ");
    report_library_size(library_path);
    library_read library = read_library_entries(library_path);
    if (library.utf16) {
      return report_failure("Error: file is UTF-16, save it as UTF-8 or ANSI: ", library_path);
    }
    if (library.utf32) {
      return report_failure("Error: file is UTF-32, save it as UTF-8 or ANSI: ", library_path);
    }
    if (!library.entries) {
      return report_failure("Error reading file ", library_path,
                            system_reason{library_path, library.system_error});
    }
    // The writer releases the entries before the clock is read.
    const write_result written = write_symbol_file(library_path, *std::move(library.entries));
    switch (written.outcome) {
      case write_outcome::written:
        break;
      case write_outcome::would_overwrite_library:
        return refuse_to_overwrite_library(library_path);
      case write_outcome::failed:
        return report_failure("Error writing file ", symbol_path,
                              system_reason{symbol_path, written.system_error});
    }
  } catch (const std::bad_alloc&) {
    return report_failure("Error: not enough memory for file ", library_path);
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start_time);
  // Six significant digits, in the stream's default notation: 16 ms print as 16.
  print_formatted("Done! Time: %gms\n", static_cast<double>(elapsed.count()));
  return 0;
}
