// The program entry on Windows: the arguments as UTF-8, whatever the ANSI code page can hold.
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "app/run.hpp"

namespace {

std::string to_utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The size counts the terminating NUL, so 1 means an empty argument and 0 a failed conversion.
  // Both give an empty string, which still takes its place in the list, so that later arguments
  // keep their index.
  if (size <= 1) {
    return {};
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
  bytes.pop_back();  // the terminating NUL
  return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> utf8_arguments;
  utf8_arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    utf8_arguments.push_back(to_utf8(argv[i]));
  }
  // These point into the strings above, so that vector must be complete before the first pointer
  // is taken and must outlive the run.
  std::vector<char*> pointers;
  pointers.reserve(utf8_arguments.size() + 1);
  std::transform(utf8_arguments.begin(), utf8_arguments.end(), std::back_inserter(pointers),
                 [](std::string& argument) { return argument.data(); });
  pointers.push_back(nullptr);
  return run(argc, pointers.data());
}
