// The progress line's values and how each is drawn over the one before, read from standard
// error, which each case sends to a file of its own.
#include "app/progress_line.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/test_files.hpp"

namespace {

using namespace std::chrono_literals;

// What the calls wrote to standard error.
std::string standard_error_of(const std::function<void()>& calls) {
  const auto file = fresh_test_directory() / "stderr.txt";
  const int captured = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int saved = dup(STDERR_FILENO);
  dup2(captured, STDERR_FILENO);
  calls();
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(captured);
  return read_file(file);
}

// A line that is due: the run has taken more than a second, and the last drawing is long past.
progress_line due_line() { return {true, std::chrono::steady_clock::now() - 5s}; }

void make_due(progress_line& progress) { progress.last_shown -= 1s; }

struct value_row {
  std::uint64_t done;
  std::int64_t size;         // for the reading; -1 when unknown
  std::uint64_t line_count;  // for the writing
  const char* shown;
};

TEST(ProgressLine, ShowsEachValueAsItStands) {
  const std::vector<value_row> reading = {
      {0, 1000, 0, "\rtervox: reading the library: 0%"},
      {999, 1000, 0, "\rtervox: reading the library: 99%"},
      {1000, 1000, 0, "\rtervox: reading the library: 100%"},
      // A file that grows while it is read never shows more than all of it.
      {1500, 1000, 0, "\rtervox: reading the library: 100%"},
      {3 * 1024 * 1024 + 5, -1, 0, "\rtervox: reading the library: 3 MiB"},
      {1024 * 1024 - 1, -1, 0, "\rtervox: reading the library: 0 MiB"},
  };
  for (const value_row& row : reading) {
    progress_line progress = due_line();
    EXPECT_EQ(standard_error_of([&] { show_reading_progress(progress, row.done, row.size); }),
              row.shown);
  }
  const std::vector<value_row> writing = {
      {0, 0, 10, "\rtervox: writing the symbol file: 0%"},
      {9, 0, 10, "\rtervox: writing the symbol file: 90%"},
      {10, 0, 10, "\rtervox: writing the symbol file: 100%"},
      {0, 0, 0, "\rtervox: writing the symbol file: 100%"},  // nothing to write is all written
  };
  for (const value_row& row : writing) {
    progress_line progress = due_line();
    EXPECT_EQ(standard_error_of([&] { show_writing_progress(progress, row.done, row.line_count); }),
              row.shown);
  }
}

TEST(ProgressLine, DrawsOverALongerLineAndErasesWhatItShowed) {
  progress_line progress = due_line();
  const std::string shown = standard_error_of([&] {
    show_reading_progress(progress, std::uint64_t{1234} * 1024 * 1024, -1);
    make_due(progress);
    show_writing_progress(progress, 1, 20);
    make_due(progress);
    erase_progress(progress);
    // Nothing shown, nothing to erase.
    erase_progress(progress);
  });
  EXPECT_EQ(shown,
            "\rtervox: reading the library: 1234 MiB"
            "\rtervox: writing the symbol file: 5%  "  // two spaces over the longer line's end
            "\r                                     \r");
  EXPECT_EQ(progress.shown_length, 0U);
}

TEST(ProgressLine, WaitsASecondThenDrawsAtMostTenTimesASecond) {
  progress_line off{false, std::chrono::steady_clock::now() - 5s};
  progress_line young{true, std::chrono::steady_clock::now()};
  progress_line progress = due_line();
  EXPECT_EQ(standard_error_of([&] {
              show_reading_progress(off, 1, 2);
              show_reading_progress(young, 1, 2);
              erase_progress(off);
              erase_progress(young);
            }),
            "");
  EXPECT_EQ(standard_error_of([&] {
              show_reading_progress(progress, 1, 2);
              // Within 100 ms of the drawing before.
              show_reading_progress(progress, 2, 2);
              show_writing_progress(progress, 1, 2);
            }),
            "\rtervox: reading the library: 50%");
}

}  // namespace
