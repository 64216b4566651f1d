// One conversion as every front end runs it, the console's and the page's: the checks in their
// order, every message and report line, and the symbol file.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

struct conversion_request {
  std::string library_path;
  // The time line counts from here.
  std::chrono::steady_clock::time_point start_time;
  // Added to the reason when the library does not exist.
  std::string_view advice_when_missing;
  // Whether a run that takes longer than a second shows how far it has got, on one line of
  // standard error that it erases before its report goes on.
  bool show_progress = false;
};

// What stopped a run, for a front end that words it in its own way: the library could not be
// opened (or is no file), its symbol file would be the library itself, it could not be read
// whole (or changed meanwhile), the symbol file could not be written, or memory ran out.
enum class run_failure {
  none,
  not_opened,
  would_overwrite_library,
  not_read,
  not_written,
  out_of_memory,
};

struct conversion_result {
  // 0 after a complete conversion, 1 after a failure, which has been printed: its message on
  // standard output, the system's reason, where it gave one, on standard error.
  int status;
  run_failure failure = run_failure::none;
  // Where the symbol file goes, once the library could be opened.
  std::string symbol_path = {};
  // The warnings printed, each naming a library line.
  std::uint64_t warning_count = 0;
};

// Converts the library and prints the report, the warnings and any failure.
conversion_result convert_library(const conversion_request& request);
