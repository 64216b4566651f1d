// The page's way into the tool. The page has put the library into the in-memory file system
// and names it as a console user would; the run prints what the console would, but waits for
// no key, and leaves the symbol file beside the library.
#include <chrono>

#include "app/conversion.hpp"

extern "C" int tervox_convert(const char* library_path) {
  // No progress line: its carriage returns would only clutter the page's report.
  return convert_library({library_path, std::chrono::steady_clock::now(), {}, false}).status;
}
