#include "app/run.hpp"

#include <chrono>
#include <string>

#include "app/conversion.hpp"
#include "app/pause.hpp"

int run(int argc, char** argv) {
  const auto start_time = std::chrono::steady_clock::now();
  const std::string library_path = argc > 1 ? argv[1] : "lib01.vkp";
  const int status = convert_library(library_path, start_time);
  // Last on every path, so that a window opened for the run shows how it ended.
  wait_for_key_press();
  return status;
}
