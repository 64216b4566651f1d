#include "app/conversion.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "app/console.hpp"
#include "system/file_identity.hpp"
#include "system/file_system_path.hpp"
#include "system/input_file.hpp"
#include "convert/library_reader.hpp"
#include "convert/symbol_file_path.hpp"
#include "convert/symbol_file_writer.hpp"

namespace {

constexpr int failed_run = 1;

// The message is printed in two pieces, so that reporting a lack of memory needs none.
int report_failure(std::string_view message, std::string_view path) {
  print(message);
  print(path);
  print("\n");
  return failed_run;
}

int refuse_to_overwrite_library(const std::string& library_path) {
  return report_failure("Error: symbol file would overwrite library file ", library_path);
}

// False, before anything is printed, when the symbol file could be the library: the same file,
// or one the system cannot compare with it. The writer checks again on the file it opens.
bool symbol_file_spares_library(const std::string& library_path) {
  const named_file symbol_file =
      identity_of_named_file(to_file_system_path(derive_symbol_file_path(library_path)));
  // A symbol file that does not exist yet is no library.
  if (!symbol_file.exists) {
    return true;
  }
  const named_file library = identity_of_named_file(to_file_system_path(library_path));
  return symbol_file.identity && library.identity && *symbol_file.identity != *library.identity;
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

bool check_library_readable(const std::string& library_path) {
  const int library = open_input_file(to_file_system_path(library_path));
  if (library < 0) {
    report_failure("Error opening file ", library_path);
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
                    std::chrono::steady_clock::time_point start_time) {
  try {
    if (!check_library_readable(library_path)) {
      return failed_run;
    }
    if (!symbol_file_spares_library(library_path)) {
      return refuse_to_overwrite_library(library_path);
    }
    print("/**/Tervox /**/\n");
    print("->Library size: ");
    report_library_size(library_path);
    library_read library = read_library_entries(library_path);
    if (library.utf16) {
      return report_failure("Error: file is UTF-16, save it as UTF-8 or ANSI: ", library_path);
    }
    if (!library.entries) {
      return report_failure("Error reading file ", library_path);
    }
    // The writer releases the entries before the clock is read.
    switch (write_symbol_file(library_path, *std::move(library.entries))) {
      case write_outcome::written:
        break;
      case write_outcome::would_overwrite_library:
        return refuse_to_overwrite_library(library_path);
      case write_outcome::failed:
        return report_failure("Error writing file ", derive_symbol_file_path(library_path));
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
