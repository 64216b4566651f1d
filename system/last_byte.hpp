// The search for a byte from the end of a text, as fast as the host's C library allows.
#pragma once

#include <cstddef>
#include <string_view>

// The position of the last `byte` in `text`, or std::string_view::npos when there is none.
std::size_t find_last_byte(std::string_view text, char byte);
