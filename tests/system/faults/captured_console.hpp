// The console of the fault build: what the tool prints is kept, to be read back by the test.
#pragma once

#include <string>

struct captured_output {
  std::string standard_output;
  std::string standard_error;
};

// What was printed since the last call, which starts the capture anew.
captured_output take_captured_output();
