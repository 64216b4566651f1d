#include "convert/symbol_file_writer.hpp"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

#include "convert/entry_conversion.hpp"
#include "convert/file_system_path.hpp"
#include "convert/output_file.hpp"
#include "convert/symbol_file_path.hpp"

namespace {

// The symbol line of an entry, built in `buffer`, which grows only for a longer line than any
// before it.
std::string_view build_symbol_line(std::string& buffer, std::string_view entry) {
  constexpr std::string_view separator = "=0x";
  constexpr std::string_view line_end = "\r\n";
  const std::string_view name = symbol_name_of(entry);
  const std::string_view value_field = value_field_of(entry);
  const std::size_t longest = name.size() + separator.size() + value_field.size() + line_end.size();
  if (buffer.size() < longest) {
    buffer.resize(longest);
  }
  char* out = std::copy(name.begin(), name.end(), buffer.data());
  out = std::copy(separator.begin(), separator.end(), out);
  out += copy_address_digits(value_field, out);
  out = std::copy(line_end.begin(), line_end.end(), out);
  return {buffer.data(), static_cast<std::size_t>(out - buffer.data())};
}

// A regular file is removed; a device, such as /dev/full behind a link, stays. This allocates
// nothing, so it works when memory has run out.
void remove_incomplete_file(const std::filesystem::path& file) noexcept {
  std::error_code error;
  if (std::filesystem::is_regular_file(file, error)) {
    std::filesystem::remove(file, error);
  }
}

}  // namespace

// The list is taken over so that it is released here, before the caller reads the clock.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
bool write_symbol_file(const std::string& library_path, entry_list entries) {
  const std::string symbol_path = derive_symbol_file_path(library_path);
  // Made before the file exists, so that removing the file later needs no memory.
  std::filesystem::path incomplete_file = to_file_system_path(symbol_path);
  const int symbols = create_output_file(incomplete_file);
  if (symbols < 0) {
    return false;
  }
  bool written = true;
  try {
    // Through links, to the file that would hold a partial output.
    std::error_code error;
    if (std::filesystem::path target = std::filesystem::canonical(incomplete_file, error); !error) {
      incomplete_file = std::move(target);
    }
    std::string symbol_line;
    for (const std::string_view entry : entries) {
      // Straight to the system: the line is flushed as it is written.
      written = write_output(symbols, build_symbol_line(symbol_line, entry));
      if (!written) {
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    // No half-written symbol file may outlive the run that ran out of memory.
    close_output_file(symbols);
    remove_incomplete_file(incomplete_file);
    throw;
  }
  if (!close_output_file(symbols) || !written) {
    remove_incomplete_file(incomplete_file);
    return false;
  }
  return true;
}
