// How far a long run has got, on one line of standard error at a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// The progress line: shown once a run has taken a second, then redrawn at most ten times a
// second, on standard error alone.
struct progress_line {
  bool enabled;
  std::chrono::steady_clock::time_point start_time;
  std::chrono::steady_clock::time_point last_shown = {};
  std::size_t shown_length = 0;
};

// The reading's progress, in per cent of `size`, or in MiB where the size is unknown (-1).
void show_reading_progress(progress_line& progress, std::uint64_t bytes_read, std::int64_t size);

void show_writing_progress(progress_line& progress, std::uint64_t lines_written,
                           std::uint64_t line_count);

// Leaves the cursor where the line began, so that what comes next takes its place.
void erase_progress(progress_line& progress);
