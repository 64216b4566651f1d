#include <windows.h>

#include <cstdlib>

#include "app/console.hpp"
#include "app/pause.hpp"

void wait_for_key_press() {
  DWORD mode = 0;
  // The interpreter's pause reads standard input: on a pipe that stays open it would wait for
  // ever. Only a console has a person at it, and only a prompt on the console can be seen.
  if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 &&
      GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0) {
    // The command interpreter shows its own prompt; what the command returns does not matter.
    static_cast<void>(std::system("pause"));
    return;
  }
  print(pause_prompt);
  print("\n");
}
