// The wait at the end of a run, so that a console window opened for the run stays readable.
#pragma once

#include <string_view>

// What the wait shows where the tool prints its own prompt.
constexpr std::string_view pause_prompt = "Press any key to continue . . . ";

// Shows a prompt and waits for one key press. Never waits when no one can press a key.
void wait_for_key_press();
