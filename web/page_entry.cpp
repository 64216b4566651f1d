// The page's way into the tool. The page has put the library into the in-memory file system
// and names it as a console user would; the run prints what the console would, but waits for
// no key, and leaves the symbol file beside the library.
#include <emscripten.h>

#include <array>
#include <chrono>
#include <cstddef>

#include "app/conversion.hpp"

namespace {

// The page tells a failure by these names, never by the words of the report.
const char* failure_name(run_failure failure) {
  constexpr std::array names = {"",         "not-opened",  "would-overwrite-library",
                                "not-read", "not-written", "out-of-memory"};
  return names.at(static_cast<std::size_t>(failure));
}

}  // namespace

// What the run made, for the page to read once the call returns: the symbol file's path above
// all, so that the page need not guess it, what stopped the run, if anything did, and how many
// warnings the report holds.
EM_JS(void, hand_result_to_page,
      (int status, const char* failure, const char* symbol_path, double warning_count), {
        Module["conversionResult"] = {
          status : status,
          failure : UTF8ToString(failure),
          symbolPath : UTF8ToString(symbol_path),
          warningCount : warning_count,
        };
      });

extern "C" int tervox_convert(const char* library_path) {
  // No progress line: its carriage returns would only clutter the page's report.
  const conversion_result result =
      convert_library({library_path, std::chrono::steady_clock::now(), {}, false});
  hand_result_to_page(result.status, failure_name(result.failure), result.symbol_path.c_str(),
                      static_cast<double>(result.warning_count));
  return result.status;
}
