#include "system/last_byte.hpp"

#include <cstring>

// The C library's reverse search looks at a whole vector of bytes at once: a name is found
// with one look instead of a loop whose end no predictor can foresee.
std::size_t find_last_byte(std::string_view text, char byte) {
  if (text.empty()) {
    return std::string_view::npos;
  }
  const void* found = memrchr(text.data(), static_cast<unsigned char>(byte), text.size());
  return found == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}
