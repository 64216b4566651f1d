// What the tool says of its own use, in the words of the system it runs on.
#pragma once

#include <string_view>

// The answer to --help: how to run the tool, and where to read the rest.
extern const std::string_view usage_text;

// True for an argument that asks for the usage: --help, and /? on Windows.
bool asks_for_usage(std::string_view argument);

// Added to the reason when the default library is missing: how to name one.
extern const std::string_view how_to_name_a_library;

// Added to the reason, and followed by the name, when a library whose name begins with '-' is
// missing: it may have been meant as an option.
extern const std::string_view how_to_name_an_option_like_library;
