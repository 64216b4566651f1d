#include "tests/system/faults/system_faults.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "tests/system/faults/system_error_setting.hpp"

namespace {

struct fault_plan {
  std::vector<system_fault> faults;
  std::vector<system_event> events;
  std::map<std::string, int, std::less<>> calls;
  std::size_t injected = 0;
};

// The seam's one state: the test sets it, the failing functions read it.
fault_plan& current_plan() {
  static fault_plan plan;
  return plan;
}

}  // namespace

void plan_system_faults(std::vector<system_fault> faults, std::vector<system_event> events) {
  current_plan() = {std::move(faults), std::move(events), {}};
}

bool fault_due(std::string_view function) {
  fault_plan& plan = current_plan();
  const auto counted = plan.calls.try_emplace(std::string(function), 0).first;
  const int call = ++counted->second;
  for (const system_event& event : plan.events) {
    if (event.function == function && event.call == call) {
      event.change();
    }
  }
  const bool due = std::any_of(plan.faults.begin(), plan.faults.end(), [&](const system_fault& f) {
    return f.function == function && f.call == call;
  });
  if (due) {
    ++plan.injected;
    set_system_error(injected_reason());
  }
  return due;
}

std::size_t faults_injected() { return current_plan().injected; }
