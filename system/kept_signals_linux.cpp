#include <csignal>

#include "system/kept_signals.hpp"

// The real-time signals, of which valgrind and qemu-user keep some for themselves. glibc keeps
// 32 and 33 too, and leaves them out of SIGRTMIN to SIGRTMAX.
bool system_may_keep(int signal_number) {
  return signal_number >= SIGRTMIN && signal_number <= SIGRTMAX;
}
