#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/console.hpp"
#include "app/pause.hpp"

namespace {

// True once the bytes read so far make a whole key: a terminal sends an arrow or a function
// key as an escape sequence, and a character beyond ASCII as several UTF-8 bytes.
bool is_whole_key(const std::string& key) {
  const auto first = static_cast<unsigned char>(key.front());
  if (first == 0x1B) {
    if (key.size() < 2) {
      return false;  // Escape alone, or the start of a sequence
    }
    if (key[1] == '[') {
      // Control Sequence Introducer: parameters, then a final byte from '@' to '~'.
      const auto last = static_cast<unsigned char>(key.back());
      return key.size() > 2 && last >= 0x40 && last <= 0x7E;
    }
    return key[1] != 'O' || key.size() == 3;  // ESC O P and the like: three bytes
  }
  if (first >= 0xC0) {
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    return key.size() >= length;
  }
  return true;
}

// One byte of the key; false when none comes within the terminal's time limit.
bool read_key_byte(std::string& key) {
  char byte = 0;
  ssize_t count = 0;
  while ((count = read(STDIN_FILENO, &byte, 1)) < 0 && errno == EINTR) {
  }
  if (count != 1) {
    return false;
  }
  key.push_back(byte);
  return true;
}

// Reads one key press, all its bytes: what is left would reach the next program.
void read_whole_key(termios single_key) {
  std::string key;
  if (!read_key_byte(key)) {
    return;
  }
  // The rest of a key follows at once; a tenth of a second tells a lone Escape from a sequence.
  single_key.c_cc[VMIN] = 0;
  single_key.c_cc[VTIME] = 1;
  if (is_whole_key(key) || tcsetattr(STDIN_FILENO, TCSANOW, &single_key) != 0) {
    return;
  }
  while (!is_whole_key(key) && read_key_byte(key)) {
  }
}

}  // namespace

void wait_for_key_press() {
  print(pause_prompt);
  termios saved{};
  // A pipe, a file or the null device as input has no one at the keyboard, and with the output
  // elsewhere no one sees the prompt: wait only for a person at a terminal who can read it.
  if (isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1 &&
      tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios single_key = saved;
    // One key, unechoed, without Enter; Ctrl-C counts as a key rather than leaving the terminal
    // in this mode.
    single_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    single_key.c_cc[VMIN] = 1;
    single_key.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &single_key) == 0) {
      read_whole_key(single_key);
      tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
  }
  print("\n");
}
