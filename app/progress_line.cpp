#include "app/progress_line.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/console.hpp"
#include "app/formatted_line.hpp"

namespace {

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

}  // namespace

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
