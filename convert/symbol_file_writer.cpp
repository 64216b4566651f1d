#include "convert/symbol_file_writer.hpp"

#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>

#include "convert/entry_conversion.hpp"
#include "convert/symbol_file_path.hpp"

namespace {

void append_symbol_line(std::string& out, std::string_view entry) {
  out += symbol_name_of(entry);
  out += "=0x";
  out += convert_address(value_field_of(entry));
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
  std::filesystem::path incomplete_file = symbol_path;
  // Unbuffered, so that each symbol line reaches the system in one write and the flush after
  // it has nothing left to do.
  std::filebuf symbols;
  symbols.pubsetbuf(nullptr, 0);
  bool written = true;
  try {
    if (symbols.open(symbol_path, std::ios::out | std::ios::binary | std::ios::trunc) == nullptr) {
      return false;
    }
    // Through links, to the file that would hold a partial output.
    std::error_code error;
    if (std::filesystem::path target = std::filesystem::canonical(incomplete_file, error); !error) {
      incomplete_file = std::move(target);
    }
    std::string symbol_line;
    // Each entry is dropped once written; an arena frees its memory later, all at once.
    for (; !entries.empty(); entries.pop_front()) {
      symbol_line.clear();
      append_symbol_line(symbol_line, entries.front());
      symbol_line += "\r\n";
      const auto size = static_cast<std::streamsize>(symbol_line.size());
      if (symbols.sputn(symbol_line.data(), size) != size || symbols.pubsync() != 0) {
        written = false;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    // No half-written symbol file may outlive the run that ran out of memory. Opening can run
    // out after it has created the file.
    if (symbols.is_open()) {
      symbols.close();
      remove_incomplete_file(incomplete_file);
    }
    throw;
  }
  if (symbols.close() == nullptr || !written) {
    remove_incomplete_file(incomplete_file);
    return false;
  }
  return true;
}
