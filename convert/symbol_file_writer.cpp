#include "convert/symbol_file_writer.hpp"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "convert/entry_conversion.hpp"
#include "convert/file_system_path.hpp"
#include "convert/interruption.hpp"
#include "convert/output_file.hpp"
#include "convert/symbol_file_path.hpp"

namespace {

// The symbol line of an entry, built in `buffer`, which grows only for a longer line than any
// before it.
std::string_view build_symbol_line(std::string& buffer, std::string_view entry) {
  constexpr std::string_view separator = "=0x";
  constexpr std::string_view line_end = "\r\n";
  address_digits digits{};
  const std::string_view name = extract_symbol_name(entry);
  const std::string_view address = convert_address(extract_value_field(entry), digits);
  const std::size_t length = name.size() + separator.size() + address.size() + line_end.size();
  if (buffer.size() < length) {
    buffer.resize(length);
  }
  char* out = std::copy(name.begin(), name.end(), buffer.data());
  out = std::copy(separator.begin(), separator.end(), out);
  out = std::copy(address.begin(), address.end(), out);
  std::copy(line_end.begin(), line_end.end(), out);
  return {buffer.data(), length};
}

// A regular file is emptied and removed, so that what cannot be removed holds no partial
// symbols; a device, such as /dev/full behind a link, stays. This allocates nothing, so it
// works when memory has run out.
void remove_incomplete_file(const std::filesystem::path& file) noexcept {
  std::error_code error;
  if (std::filesystem::is_regular_file(file, error)) {
    std::filesystem::resize_file(file, 0, error);
    std::filesystem::remove(file, error);
  }
}

bool write_symbol_lines(int symbols, const entry_list& entries) {
  std::string symbol_line;
  // Straight to the system: each line is flushed as it is written, and the first failure ends
  // the writing.
  return std::all_of(entries.lines.begin(), entries.lines.end(), [&](std::string_view entry) {
    return write_output(symbols, build_symbol_line(symbol_line, entry));
  });
}

}  // namespace

// The list is taken over so that it is released here, before the caller reads the clock.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
write_outcome write_symbol_file(const std::string& library_path, entry_list entries) {
  // Made before the file is opened, so that removing the file later needs no memory.
  std::filesystem::path incomplete_file =
      to_file_system_path(derive_symbol_file_path(library_path));
  // Through links, to the file that would hold a partial output.
  std::error_code error;
  if (std::filesystem::path target = std::filesystem::weakly_canonical(incomplete_file, error);
      !error) {
    incomplete_file = std::move(target);
  }
  const int symbols = open_output_file(incomplete_file);
  if (symbols < 0) {
    return write_outcome::failed;
  }
  // The file opened is the one compared, so that a link made meanwhile cannot slip through.
  const std::optional<file_identity> symbol_file = identity_of_open_file(symbols);
  if (!symbol_file || !entries.library || *symbol_file == *entries.library) {
    close_output_file(symbols);
    return write_outcome::would_overwrite_library;
  }
  discard_on_interruption(symbols, incomplete_file);
  bool written = false;
  try {
    written = empty_output_file(symbols) && write_symbol_lines(symbols, entries);
  } catch (const std::bad_alloc&) {
    // No half-written symbol file may outlive the run that ran out of memory.
    close_output_file(symbols);
    remove_incomplete_file(incomplete_file);
    keep_on_interruption();
    throw;
  }
  const bool closed = close_output_file(symbols);
  if (!closed || !written) {
    remove_incomplete_file(incomplete_file);
  }
  keep_on_interruption();
  return closed && written ? write_outcome::written : write_outcome::failed;
}
