#include "app/run.hpp"

#include <chrono>
#include <string>
#include <string_view>

#include "app/console.hpp"
#include "app/conversion.hpp"
#include "app/pause.hpp"
#include "app/usage.hpp"

namespace {

// Only the first argument is a library; the others are named, so that none vanishes unseen.
void report_ignored_arguments(int argc, char** argv) {
  if (argc <= 2) {
    return;
  }
  print_error("tervox: further arguments ignored:");
  for (int i = 2; i < argc; ++i) {
    print_error(" ");
    print_error(argv[i]);
  }
  print_error("\n");
}

}  // namespace

int run(int argc, char** argv) {
  const auto start_time = std::chrono::steady_clock::now();
  // Answered at once, with no file touched and no wait: a question, not a conversion.
  if (argc > 1 && asks_for_usage(argv[1])) {
    print(usage_text);
    return 0;
  }
  if (argc > 1 && std::string_view(argv[1]) == "--version") {
    print("tervox " TERVOX_VERSION "\n");
    return 0;
  }
  report_ignored_arguments(argc, argv);
  const std::string library_path = argc > 1 ? argv[1] : "lib01.vkp";
  const int status =
      convert_library(library_path, start_time, argc > 1 ? "" : how_to_name_a_library);
  // Last on every path, so that a window opened for the run shows how it ended.
  wait_for_key_press();
  return status;
}
