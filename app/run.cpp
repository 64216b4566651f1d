#include "app/run.hpp"

#include <chrono>
#include <string>
#include <string_view>

#include "app/console.hpp"
#include "app/conversion.hpp"
#include "app/pause.hpp"
#include "app/shown_name.hpp"
#include "app/usage.hpp"
#include "system/interruption.hpp"

namespace {

// Only the first argument is a library; the others are named, so that none vanishes unseen.
void report_ignored_arguments(int argc, char** argv) {
  if (argc <= 2) {
    return;
  }
  print_error("tervox: further arguments ignored:");
  for (int i = 2; i < argc; ++i) {
    print_error(" ");
    print_name(argv[i], print_error);
  }
  print_error("\n");
}

// What to try when the library is missing: naming one, or, for a name that looks like an
// option the tool does not have, the usage.
std::string advice_when_missing(int argc, char** argv) {
  if (argc <= 1) {
    return std::string(how_to_name_a_library);
  }
  const std::string_view library = argv[1];
  return library.starts_with('-') ? std::string(how_to_name_an_option_like_library) + argv[1]
                                  : std::string();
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
  leave_room_before_the_processor_time_limit();
  const std::string advice = advice_when_missing(argc, argv);
  const conversion_result result = convert_library(
      {argc > 1 ? argv[1] : "lib01.vkp", start_time, advice, standard_error_is_terminal()});
  // Last on every path, so that a window opened for the run shows how it ended.
  wait_for_key_press();
  return result.status;
}
