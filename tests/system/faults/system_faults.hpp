// Failures of the system layer on demand, for the fault build: the Nth call of one of its
// functions fails as the system would fail it, leaving injected_reason() as the system's code.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

struct system_fault {
  // The system layer's function, as it is named in its header.
  std::string_view function;
  // Which of its calls fails, from 1.
  int call;
};

// Something that happens to the tool's files at a known moment: `change` runs just before the
// Nth call of `function`, which then goes on as planned.
struct system_event {
  std::string_view function;
  int call;
  std::function<void()> change;
};

// From now on these calls fail, these events happen, and the calls are counted anew. No faults:
// none fails.
void plan_system_faults(std::vector<system_fault> faults, std::vector<system_event> events = {});

// Counts a call of `function`, and tells whether this call is to fail; the system's code is
// then injected_reason().
bool fault_due(std::string_view function);

// How many of the planned faults came, so that a test sees that the call it names was made.
std::size_t faults_injected();

// The code a failed call leaves for last_system_error(): one that no call of this run makes of
// itself, so that a report of any other code shows a reason read too late.
int injected_reason();
