// Report lines with figures in them, formatted as printf formats them, on the stack: a line
// needs no memory of its own.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "app/console.hpp"

// The whole line at once, formatted on the stack.
template <typename... Values>
inline std::string_view format_line(std::array<char, 96>& line, const char* format,
                                    Values... values) {
  const int length = std::snprintf(line.data(), line.size(), format, values...);
  return length > 0 ? std::string_view(line.data(),
                                       std::min(static_cast<std::size_t>(length), line.size() - 1))
                    : std::string_view{};
}

template <typename... Values>
inline void print_formatted(const char* format, Values... values) {
  std::array<char, 96> line{};
  print(format_line(line, format, values...));
}

template <typename... Values>
inline void print_error_formatted(const char* format, Values... values) {
  std::array<char, 96> line{};
  print_error(format_line(line, format, values...));
}
