#include <cstdlib>

#include "app/pause.hpp"

void wait_for_key_press() {
  // The command interpreter shows its own prompt; what the command returns does not matter.
  static_cast<void>(std::system("pause"));
}
