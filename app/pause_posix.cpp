#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "app/pause.hpp"

void wait_for_key_press() {
  std::cout << "Press any key to continue . . . " << std::flush;
  termios saved{};
  // A script, a pipe or a file as input has no one at the keyboard: never wait on it.
  if (isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios single_key = saved;
    // One key, unechoed, without Enter; Ctrl-C counts as a key rather than leaving the terminal
    // in this mode.
    single_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    single_key.c_cc[VMIN] = 1;
    single_key.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &single_key) == 0) {
      char key = 0;
      while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
      }
      tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
  }
  std::cout << std::endl;
}
