// Signals that the system, or a program the tool runs under, may keep for itself.
#pragma once

// True for a signal whose handler the system may refuse with EINVAL because it keeps the
// signal for itself: such a signal never reaches the run, and so needs no guard.
bool system_may_keep(int signal_number);
