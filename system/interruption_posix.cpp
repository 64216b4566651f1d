#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <span>

#include "system/interruption.hpp"
#include "system/kept_signals.hpp"
#include "system/output_file.hpp"

// A signal handler has nothing but what it finds here: the one file being written, set up
// before any handler can run.
namespace {

volatile std::sig_atomic_t guarded_file = -1;
volatile std::sig_atomic_t file_is_ours = 0;
const std::filesystem::path* volatile guarded_path = nullptr;
const interruption_notes* volatile notes = nullptr;

bool interruptions_held = false;
sigset_t mask_before_hold{};
// The signals whose actions were replaced, and what they were before.
sigset_t replaced_actions{};
std::array<struct sigaction, NSIG> previous_actions{};

// A broken pipe and a file size limit make the write fail instead of ending the process.
constexpr std::array write_failures = {SIGPIPE, SIGXFSZ};

// The signals whose default action does not end the process (they are ignored, stop it or let
// it go on), and the two that cannot be caught. Every other signal ends it, whatever number
// the system gives it, so every other one is guarded.
constexpr std::array signals_that_end_nothing = {SIGCHLD, SIGCONT, SIGSTOP,  SIGTSTP, SIGTTIN,
                                                 SIGTTOU, SIGURG,  SIGWINCH, SIGKILL};

bool is_one_of(int signal_number, std::span<const int> signals) {
  return std::find(signals.begin(), signals.end(), signal_number) != signals.end();
}

// Every signal that can be caught and whose default action ends the process, but for the
// write failures. The C library leaves out those it keeps for itself.
sigset_t interruptions() {
  sigset_t signals{};
  sigemptyset(&signals);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (!is_one_of(signal_number, signals_that_end_nothing) &&
        !is_one_of(signal_number, write_failures)) {
      sigaddset(&signals, signal_number);
    }
  }
  return signals;
}

// Runs with every interruption blocked, this one too, and the handler still in place: a second
// signal, however soon it follows, waits. Had the kernel reset the action on entry, a second
// fatal signal arriving before the mask took hold would meet the default action, and the
// kernel would end the process at once, clean-up or not.
extern "C" void discard_and_end(int signal_number) {
  const int left = file_is_ours != 0 ? discard_output_file(guarded_file, *guarded_path) : 0;
  if (const interruption_notes* const said = notes; said != nullptr) {
    const std::string_view note = file_is_ours == 0 ? said->file_as_it_was
                                  : left == 0       ? said->no_file_left
                                                    : said->partial_file_left;
    static_cast<void>(write_output(STDERR_FILENO, said->first) &&
                      write_output(STDERR_FILENO, note));
  }
  // Only now may the signal take its default action: let through again and sent once more, it
  // ends the process as it would have ended anyway.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t this_signal{};
  sigemptyset(&this_signal);
  sigaddset(&this_signal, signal_number);
  sigprocmask(SIG_UNBLOCK, &this_signal, nullptr);
  raise(signal_number);
}

// True when the action ends the process: the signal's default one.
bool ends_the_process(const struct sigaction& action) {
  return (static_cast<unsigned>(action.sa_flags) & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

// Sets the action and keeps the one before. With `unless_kept`, a signal that would not end
// the process keeps its action: one the caller ignores, as nohup does SIGHUP, or handles
// itself, as a fuzzing harness does SIGALRM for its watchdog. Interruptions are held, so none
// comes in between.
bool replace_action(int signal_number, const struct sigaction& action, bool unless_kept) {
  auto& previous = previous_actions.at(static_cast<std::size_t>(signal_number));
  if (sigaction(signal_number, &action, &previous) != 0) {
    // A signal the system keeps for itself cannot be caught and so needs no guard; any other
    // failure leaves the run unguarded.
    return errno == EINVAL && system_may_keep(signal_number);
  }
  sigaddset(&replaced_actions, signal_number);
  return !unless_kept || ends_the_process(previous) ||
         sigaction(signal_number, &previous, nullptr) == 0;
}

void restore_actions() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&replaced_actions, signal_number) == 1) {
      sigaction(signal_number, &previous_actions.at(static_cast<std::size_t>(signal_number)),
                nullptr);
    }
  }
  sigemptyset(&replaced_actions);
}

bool install_actions() {
  struct sigaction discard {};
  discard.sa_handler = discard_and_end;
  // One interruption at a time: a second waits until the first has ended the process.
  discard.sa_mask = interruptions();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&discard.sa_mask, signal_number) == 1 &&
        !replace_action(signal_number, discard, true)) {
      return false;
    }
  }
  return std::all_of(write_failures.begin(), write_failures.end(), [&](int signal_number) {
    return replace_action(signal_number, ignore, false);
  });
}

// Sends SIGXCPU, as a soft limit would, once the process has had this much processor time.
void warn_at_processor_time(long nanoseconds) {
  struct sigevent warning {};
  warning.sigev_notify = SIGEV_SIGNAL;
  warning.sigev_signo = SIGXCPU;
  timer_t timer{};
  if (timer_create(CLOCK_PROCESS_CPUTIME_ID, &warning, &timer) == 0) {
    struct itimerspec when {};
    when.it_value.tv_nsec = nanoseconds;
    static_cast<void>(timer_settime(timer, TIMER_ABSTIME, &when, nullptr));
  }
}

}  // namespace

void leave_room_before_the_processor_time_limit() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_CPU, &limit) != 0 || limit.rlim_max == RLIM_INFINITY ||
      limit.rlim_cur < limit.rlim_max) {
    return;
  }
  if (limit.rlim_max >= 2) {
    limit.rlim_cur = limit.rlim_max - 1;
    static_cast<void>(setrlimit(RLIMIT_CPU, &limit));
  } else if (limit.rlim_max == 1) {
    // A soft limit has whole seconds only, and none is left below the hard one. The clean-up
    // is a few system calls, but a busy virtual machine may count a tenth of a second of
    // processor time at once: half a second leaves room for that.
    constexpr long half_a_second = 500'000'000;
    warn_at_processor_time(half_a_second);
  }
}

void note_interruptions(const interruption_notes* notes_to_write) { notes = notes_to_write; }

bool hold_interruptions() {
  if (!interruptions_held) {
    const sigset_t signals = interruptions();
    interruptions_held = sigprocmask(SIG_BLOCK, &signals, &mask_before_hold) == 0;
  }
  return interruptions_held;
}

bool guard_output_file(int file, const std::filesystem::path& path, bool created) {
  if (!hold_interruptions()) {
    return false;
  }
  guarded_file = file;
  guarded_path = &path;
  file_is_ours = created ? 1 : 0;
  if (!install_actions() || sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr) != 0) {
    return false;
  }
  interruptions_held = false;
  return true;
}

void claim_output_file() { file_is_ours = 1; }

void release_output_file_guard() {
  restore_actions();
  file_is_ours = 0;
  guarded_file = -1;
  guarded_path = nullptr;
  if (interruptions_held) {
    sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
    interruptions_held = false;
  }
}
