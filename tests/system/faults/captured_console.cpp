/*
 * Appends printed text to one shared capture, a string per stream, until it is taken.
 */
#include "tests/system/faults/captured_console.hpp"

#include <utility>

#include "app/console.hpp"

namespace {

captured_output& captured() {
  // Built on first use, so even early printing finds it ready.
  static captured_output output;
  return output;
}

}  // namespace

void print(std::string_view text) { captured().standard_output += text; }

void print_error(std::string_view text) { captured().standard_error += text; }

bool standard_error_is_terminal() { return false; }

captured_output take_captured_output() { return std::exchange(captured(), {}); }
