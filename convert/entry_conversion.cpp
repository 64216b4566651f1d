#include "convert/entry_conversion.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace {

std::string_view trim_spaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string extract_value_field(const std::string& line) {
  constexpr std::size_t value_length = 8;
  const std::size_t first_space = line.find(' ');
  const std::size_t second_field = line.find_first_not_of(' ', first_space);
  const std::size_t value_space = line.find(' ', second_field);
  if (first_space == std::string::npos || second_field == std::string::npos ||
      value_space == std::string::npos) {
    return line.substr(0, value_length);
  }
  return line.substr(value_space + 1, value_length);
}

std::string convert_address(const std::string& value_field) {
  std::string digits;
  digits.reserve(value_field.size());
  for (std::size_t end = value_field.size(); end >= 2; end -= 2) {
    digits.append(value_field, end - 2, 2);
  }
  if (!digits.empty()) {
    constexpr std::string_view odd_digits = "13579BDFbdf";
    constexpr std::string_view even_digits = "02468ACEace";
    const std::size_t odd = odd_digits.find(digits.back());
    if (odd != std::string_view::npos) {
      digits.back() = even_digits[odd];
    }
  }
  return digits;
}

std::string extract_symbol_name(const std::string& line) {
  const std::size_t comment = line.find(';');
  const std::size_t paren =
      comment == std::string::npos ? std::string::npos : line.find('(', comment);
  if (paren != std::string::npos && paren + 1 < line.size() && line[paren + 1] == '*') {
    return extract_pointer_name(line);
  }
  std::string_view head = std::string_view(line).substr(0, paren);
  head = head.substr(0, head.find_last_not_of(' ') + 1);
  const std::size_t last_space = head.rfind(' ');
  if (last_space != std::string_view::npos) {
    head.remove_prefix(last_space + 1);
  }
  // "void *Alloc(int n)" declares Alloc; the asterisk belongs to the return type.
  head.remove_prefix(std::min(head.find_first_not_of('*'), head.size()));
  return std::string(head);
}

std::string extract_pointer_name(const std::string& line) {
  // The search starts at the line's start, not at the ';'.
  const std::size_t pointer = line.find("(*");
  if (pointer == std::string::npos) {
    return {};
  }
  const std::string_view rest = std::string_view(line).substr(pointer + 2);
  return std::string(trim_spaces(rest.substr(0, rest.find_first_of("()"))));
}

bool is_skip_marker(const std::string& value_field) {
  constexpr std::string_view skip_marker = "D11BA5ED";
  if (value_field.size() != skip_marker.size()) {
    return false;
  }
  for (std::size_t i = 0; i < skip_marker.size(); ++i) {
    if (ascii_upper(value_field[i]) != skip_marker[i]) {
      return false;
    }
  }
  return true;
}
