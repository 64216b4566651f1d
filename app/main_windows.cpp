// The program entry on Windows: the arguments as UTF-8, whatever the ANSI code page can hold,
// and a console that shows the UTF-8 the tool prints.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/run.hpp"

namespace {

std::string to_utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) {
    return {};
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
  bytes.pop_back();  // the terminating NUL
  return bytes;
}

UINT console_code_page_at_start() {
  static const UINT code_page = GetConsoleOutputCP();
  return code_page;
}

void restore_console_code_page() { SetConsoleOutputCP(console_code_page_at_start()); }

// Ctrl-C, or closing the window during the pause, ends the process without its exit handlers.
BOOL WINAPI restore_console_code_page_on_event(DWORD /*event*/) {
  restore_console_code_page();
  return FALSE;  // and let the default handling end the process
}

void show_utf8_on_console() {
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) == 0 ||
      console_code_page_at_start() == 0 || SetConsoleOutputCP(CP_UTF8) == 0) {
    return;  // no console: the bytes go out unchanged
  }
  std::atexit(restore_console_code_page);
  SetConsoleCtrlHandler(restore_console_code_page_on_event, TRUE);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  show_utf8_on_console();
  std::vector<std::string> utf8_arguments;
  utf8_arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    utf8_arguments.push_back(to_utf8(argv[i]));
  }
  std::vector<char*> pointers;
  for (std::string& argument : utf8_arguments) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);
  return run(argc, pointers.data());
}
