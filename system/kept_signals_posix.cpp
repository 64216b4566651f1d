#include "system/kept_signals.hpp"

// A system that keeps no signal for itself refuses no handler that the tool asks for.
bool system_may_keep(int) { return false; }
