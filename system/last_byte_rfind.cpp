#include "system/last_byte.hpp"

// The Windows C library has no reverse search of its own.
std::size_t find_last_byte(std::string_view text, char byte) { return text.rfind(byte); }
