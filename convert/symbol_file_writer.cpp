#include "convert/symbol_file_writer.hpp"

#include <algorithm>
#include <filesystem>
#include <new>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "convert/assembler_symbol.hpp"
#include "convert/entry_conversion.hpp"
#include "system/file_identity.hpp"
#include "system/interruption.hpp"
#include "system/output_file.hpp"
#include "system/system_error.hpp"

namespace {

// The symbol lines an assembler would refuse, as they are met.
struct warning_list {
  const entry_list& entries;
  std::size_t kept;
  line_search search;
  std::vector<entry_warning> warnings;
  std::uint64_t count = 0;
};

// Enough of a name to recognise it by, however long it is; a UTF-8 character is not cut.
std::string shown_start(std::string_view text) {
  constexpr std::size_t shown_length = 64;
  if (text.size() <= shown_length) {
    return std::string(text);
  }
  std::size_t length = shown_length;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0U) == 0x80U) {
    --length;
  }
  // Continuation bytes alone are no characters to keep whole: their bytes are shown.
  return std::string(text.substr(0, length == 0 ? shown_length : length)) + "...";
}

void check_symbol_line(warning_list& list, std::string_view entry, std::string_view name,
                       std::string_view address) {
  const bool bad_name = !is_assembler_symbol_name(name);
  // Only a name that starts with '.' can be one an assembler keeps for itself.
  const reserved_name reserved =
      !bad_name && name.front() == '.' ? reserved_assembler_name(name) : reserved_name::none;
  const bool bad_address = !is_hex_digits(address);
  const bool lone_carriage_return =
      list.entries.lone_carriage_returns && entry.find('\r') != std::string_view::npos;
  if (!bad_name && reserved == reserved_name::none && !bad_address && !lone_carriage_return) {
    return;
  }
  if (list.warnings.size() < list.kept) {
    const std::string_view fields = entry.substr(0, entry.find(';'));
    list.warnings.push_back({library_line_of(list.entries, entry, list.search), shown_start(name),
                             std::string(address), bad_name, bad_address, reserved,
                             fields.find('\t') != std::string_view::npos, lone_carriage_return});
  }
  ++list.count;
}

// Builds the symbol line of an entry in `text` from `start` on, and gives where it ends. The
// text grows only past the longest batch so far.
std::size_t build_symbol_line(std::string& text, std::size_t start, std::string_view entry,
                              warning_list& warnings) {
  constexpr std::string_view separator = "=0x";
  constexpr std::string_view line_end = "\r\n";
  address_digits digits{};
  const std::string_view name = extract_symbol_name(entry);
  const std::string_view address = convert_address(extract_value_field(entry), digits);
  check_symbol_line(warnings, entry, name, address);
  const std::size_t end = start + name.size() + separator.size() + address.size() + line_end.size();
  if (text.size() < end) {
    text.resize(end);
  }
  char* out = std::copy(name.begin(), name.end(), text.data() + start);
  out = std::copy(separator.begin(), separator.end(), out);
  out = std::copy(address.begin(), address.end(), out);
  std::copy(line_end.begin(), line_end.end(), out);
  return end;
}

// Writes the lines of `text`, which end at `line_ends`, one `write` each. The first failure
// ends the writing.
bool write_lines(int symbols, std::string_view text, std::span<const std::size_t> line_ends) {
  std::size_t start = 0;
  for (const std::size_t end : line_ends) {
    if (!write_output(symbols, text.substr(start, end - start))) {
      return false;
    }
    start = end;
  }
  return true;
}

// Straight to the system: each line is flushed as it is written. The lines are built a batch at
// a time, though, and then written, so that building them stays out of the slow stretch after
// each system call (docs/performance.md). A batch also ends once it holds 64 KiB, so that long
// lines never pile up: the buffer stays within that and the longest line.
bool write_symbol_lines(int symbols, const entry_list& entries, warning_list& warnings,
                        const write_progress& progress) {
  constexpr std::size_t batch_lines = 1024;
  constexpr std::size_t batch_bytes = std::size_t{64} * 1024;
  std::string text;
  std::vector<std::size_t> line_ends(batch_lines);
  auto entry = entries.lines.begin();
  std::uint64_t written = 0;
  while (entry != entries.lines.end()) {
    std::size_t count = 0;
    for (std::size_t end = 0;
         count < batch_lines && end < batch_bytes && entry != entries.lines.end();
         ++count, ++entry) {
      end = build_symbol_line(text, end, *entry, warnings);
      line_ends[count] = end;
    }
    if (!write_lines(symbols, text, std::span(line_ends).first(count))) {
      return false;
    }
    written += count;
    if (progress) {
      progress(written);
    }
  }
  return true;
}

// The file opened for writing could be the library: the file that was read, the file the
// library's name leads to now, or one the system cannot compare with them. A file this run made
// is no file that was read, whatever number the system gives it: the library is closed by now,
// and a library removed meanwhile may have left its number to the new file.
bool could_be_library(const file_identity& symbol_file, bool created, const entry_list& entries,
                      const std::filesystem::path& library_file) {
  if (!entries.library || (!created && symbol_file == *entries.library)) {
    return true;
  }
  const named_file library_now = identity_of_named_file(library_file);
  return library_now.exists && (!library_now.identity || *library_now.identity == symbol_file);
}

// An existing file is opened as it is, and may wait (a FIFO for its reader) while
// interruptions still end the run as usual: nothing has been made or changed yet. Only a file
// that the run makes needs the guard in place before it exists.
output_file open_symbol_file(const std::filesystem::path& path) {
  output_file file = open_existing_output_file(path);
  if (file.descriptor < 0 && file.missing && hold_interruptions()) {
    file = create_output_file(path);
  }
  return file;
}

void note_clean_up(write_result& failed, int clean_up_error) {
  if (clean_up_error != 0) {
    failed.partial_file_left = true;
    failed.clean_up_error = clean_up_error;
  }
}

// Ends a run that wrote nothing: a file it made goes, a file that was there stays as it was.
// What it made holds nothing yet, so nothing partial can be left.
void abandon_symbol_file(const output_file& symbols, const std::filesystem::path& path) {
  if (symbols.created) {
    static_cast<void>(discard_output_file(symbols.descriptor, path));
  }
  close_output_file(symbols.descriptor);
  release_output_file_guard();
}

// Ends a run whose file is incomplete: its content goes, and its name while that still leads
// to it. Tells the failure when neither can go.
void discard_symbol_file(int symbols, const std::filesystem::path& path, write_result& failed) {
  note_clean_up(failed, discard_output_file(symbols, path));
  close_output_file(symbols);
  release_output_file_guard();
}

// The failure of the call just made, with the system's reason, read before anything else can
// change it.
write_result failure(write_failure cause = write_failure::system) {
  return {write_outcome::failed, last_system_error(), cause};
}

// Writes the claimed file; a failed write or close discards it. The second descriptor reaches
// the file still when closing the first reports that it could not be stored.
write_result write_claimed_file(int symbols, const std::filesystem::path& path,
                                const entry_list& entries, std::size_t warnings_kept,
                                const write_progress& progress) {
  bool written = false;
  warning_list warnings{entries, warnings_kept, {}, {}};
  try {
    written = write_symbol_lines(symbols, entries, warnings, progress);
  } catch (const std::bad_alloc&) {
    // No half-written symbol file may outlive the run that ran out of memory.
    write_result ignored{write_outcome::failed};
    discard_symbol_file(symbols, path, ignored);
    throw;
  }
  const int spare = written ? duplicate_output_file(symbols) : -1;
  if (spare < 0) {
    write_result failed = failure();
    discard_symbol_file(symbols, path, failed);
    return failed;
  }
  release_output_file_guard();
  if (!close_output_file(symbols)) {
    write_result failed = failure();
    note_clean_up(failed, discard_output_file(spare, path));
    close_output_file(spare);
    return failed;
  }
  // Everything was stored by the first close; the second has nothing left to report.
  close_output_file(spare);
  write_result result{write_outcome::written};
  result.warnings = std::move(warnings.warnings);
  result.warning_count = warnings.count;
  return result;
}

}  // namespace

// The list is taken over so that it is released here, before the caller reads the clock.
// cppcheck-suppress passedByValue
// NOLINTNEXTLINE(performance-unnecessary-value-param)
write_result write_symbol_file(const library_paths& paths, entry_list entries,
                               std::size_t warnings_kept, const write_progress& progress) {
  // Made before the file is opened, so that nothing from then on needs memory but the lines.
  std::filesystem::path incomplete_file = paths.symbol_file;
  // Through links, to the file that would hold a partial output.
  std::error_code error;
  if (std::filesystem::path target = std::filesystem::weakly_canonical(incomplete_file, error);
      !error) {
    incomplete_file = std::move(target);
  }
  const output_file symbols = open_symbol_file(incomplete_file);
  if (symbols.descriptor < 0) {
    write_result failed = failure(symbols.dangling_link ? write_failure::dangling_link
                                  : symbols.device_name ? write_failure::device_name
                                                        : write_failure::system);
    release_output_file_guard();
    return failed;
  }
  if (!guard_output_file(symbols.descriptor, incomplete_file, symbols.created)) {
    write_result failed = failure();
    abandon_symbol_file(symbols, incomplete_file);
    return failed;
  }
  // The file opened is the one compared, so that a link made meanwhile cannot slip through.
  const std::optional<file_identity> symbol_file = identity_of_open_file(symbols.descriptor);
  if (!symbol_file) {
    write_result failed = failure();
    abandon_symbol_file(symbols, incomplete_file);
    return failed;
  }
  if (could_be_library(*symbol_file, symbols.created, entries, paths.library_file)) {
    abandon_symbol_file(symbols, incomplete_file);
    return {write_outcome::would_overwrite_library};
  }
  claim_output_file();
  if (!empty_output_file(symbols.descriptor)) {
    write_result failed = failure();
    abandon_symbol_file(symbols, incomplete_file);
    return failed;
  }
  return write_claimed_file(symbols.descriptor, incomplete_file, entries, warnings_kept, progress);
}
