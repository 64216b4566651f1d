#include "app/run.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/console.hpp"
#include "app/pause.hpp"
#include "convert/file_system_path.hpp"
#include "convert/input_file.hpp"
#include "convert/library_reader.hpp"
#include "convert/symbol_file_path.hpp"
#include "convert/symbol_file_writer.hpp"

namespace {

// The message is printed in two pieces, so that reporting a lack of memory needs none.
[[noreturn]] void end_run_with_error(std::string_view message, std::string_view path) {
  print(message);
  print(path);
  print("\n");
  wait_for_key_press();
  std::exit(1);
}

[[noreturn]] void refuse_to_overwrite_library(const std::string& library_path) {
  end_run_with_error("Error: symbol file would overwrite library file ", library_path);
}

// Refuses before anything is printed when the symbol file could be the library: the same file,
// or one the system cannot compare with it. The writer checks again on the file it opens.
void check_symbol_file_spares_library(const std::string& library_path) {
  const std::filesystem::path symbol_file =
      to_file_system_path(derive_symbol_file_path(library_path));
  std::error_code error;
  // A symbol file that does not exist yet is no library.
  if (std::filesystem::status(symbol_file, error).type() == std::filesystem::file_type::not_found) {
    return;
  }
  const bool same =
      std::filesystem::equivalent(to_file_system_path(library_path), symbol_file, error);
  if (same || error) {
    refuse_to_overwrite_library(library_path);
  }
}

}  // namespace

void check_library_readable(const std::string& library_path) {
  std::error_code error;
  // Some hosts open a directory for reading, but it is no library.
  const std::filesystem::path library_file = to_file_system_path(library_path);
  const bool is_directory = std::filesystem::is_directory(library_file, error);
  const int library = open_input_file(library_file);
  if (library >= 0) {
    close_input_file(library);
  }
  if (is_directory || library < 0) {
    end_run_with_error("Error opening file ", library_path);
  }
}

void report_library_size(const std::string& library_path) {
  // A position that cannot be taken reads as -1, so an unmeasurable size prints as 0.
  std::ifstream library(to_file_system_path(library_path), std::ios::binary);
  const std::streamoff start = library.tellg();
  library.seekg(0, std::ios::end);
  const std::streamoff end = library.tellg();
  std::ostringstream line;
  line << (end - start) / 1024 << " KBytes.\n";
  print(line.str());
}

int run(int argc, char** argv) {
  const auto start_time = std::chrono::steady_clock::now();
  const std::string library_path = argc > 1 ? argv[1] : "lib01.vkp";
  try {
    check_library_readable(library_path);
    check_symbol_file_spares_library(library_path);
    print("/**/Tervox /**/\n");
    print("->Library size: ");
    report_library_size(library_path);
    library_read library = read_library_entries(library_path);
    if (library.utf16) {
      end_run_with_error("Error: file is UTF-16, save it as UTF-8 or ANSI: ", library_path);
    }
    if (!library.entries) {
      end_run_with_error("Error reading file ", library_path);
    }
    // The writer releases the entries before the clock is read.
    switch (write_symbol_file(library_path, *std::move(library.entries))) {
      case write_outcome::written:
        break;
      case write_outcome::would_overwrite_library:
        refuse_to_overwrite_library(library_path);
      case write_outcome::failed:
        end_run_with_error("Error writing file ", derive_symbol_file_path(library_path));
    }
  } catch (const std::bad_alloc&) {
    end_run_with_error("Error: not enough memory for file ", library_path);
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start_time);
  // Six significant digits, in the stream's default notation: 16 ms print as 16.
  std::ostringstream line;
  line << "Done! Time: " << static_cast<double>(elapsed.count()) << "ms\n";
  print(line.str());
  wait_for_key_press();
  return 0;
}
