#include <windows.h>

#include <array>
#include <cstddef>
#include <iostream>

#include "app/console.hpp"

namespace {

// Writes UTF-16 text to the console in pieces small enough for every Windows version, never
// splitting a surrogate pair.
void write_to_console(HANDLE console, const wchar_t* text, std::size_t length) {
  constexpr std::size_t piece = 8192;
  while (length > 0) {
    std::size_t count = length;
    if (count > piece) {
      count = IS_HIGH_SURROGATE(text[piece - 1]) ? piece - 1 : piece;
    }
    DWORD written = 0;
    if (WriteConsoleW(console, text, static_cast<DWORD>(count), &written, nullptr) == 0 ||
        written == 0) {
      return;
    }
    text += written;
    length -= written;
  }
}

// Converts one line's worth of UTF-8 as a whole, so that a character is never cut in two. Kept
// on the stack: a message about a lack of memory must not need any. False when it does not fit.
bool print_on_console(HANDLE console, std::string_view text) {
  if (text.empty()) {
    return true;
  }
  // A path holds at most 32,767 UTF-16 units, and a message is a path and a few words.
  std::array<wchar_t, 1 << 16> wide;
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         wide.data(), static_cast<int>(wide.size()));
  if (length <= 0) {
    return false;
  }
  write_to_console(console, wide.data(), static_cast<std::size_t>(length));
  return true;
}

// A console gets the text through its Unicode interface; anything else gets the bytes, with the
// C runtime's CR LF line ends.
void print_to(DWORD handle_id, std::ostream& redirected, std::string_view text) {
  const HANDLE output = GetStdHandle(handle_id);
  DWORD mode = 0;
  if (GetConsoleMode(output, &mode) == 0) {
    redirected << text << std::flush;
    return;
  }
  for (std::size_t line_feed = text.find('\n'); line_feed != std::string_view::npos;
       line_feed = text.find('\n')) {
    if (!print_on_console(output, text.substr(0, line_feed))) {
      redirected << text << std::flush;
      return;
    }
    write_to_console(output, L"\r\n", 2);
    text.remove_prefix(line_feed + 1);
  }
  if (!print_on_console(output, text)) {
    redirected << text << std::flush;
  }
}

}  // namespace

void print(std::string_view text) { print_to(STD_OUTPUT_HANDLE, std::cout, text); }

void print_error(std::string_view text) { print_to(STD_ERROR_HANDLE, std::cerr, text); }

bool standard_error_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
