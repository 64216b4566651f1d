#include <unistd.h>

#include <cerrno>

#include "app/console.hpp"

// Straight to the system: no stream to set up at start-up, and nothing held back.
void print(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // A console that takes nothing, or has gone, has nothing more to show.
    if (written <= 0) {
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}
