#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>

#include "convert/interruption.hpp"

// A signal handler has nothing but what it finds here: the one file being written, set up
// before any handler can run.
namespace {

constexpr std::array interruptions = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t guarded_file = -1;
const char* volatile guarded_path = nullptr;
std::array<struct sigaction, interruptions.size()> previous_actions{};
struct sigaction previous_file_size_action {};

extern "C" void discard_and_end(int signal_number) {
  // Emptied first, so that a file that cannot be removed holds no partial symbols.
  static_cast<void>(ftruncate(guarded_file, 0) == 0);
  if (guarded_path != nullptr) {
    unlink(guarded_path);
  }
  // The handler was reset on entry: once it returns, the signal ends the process as usual.
  raise(signal_number);
}

}  // namespace

void discard_on_interruption(int file, const std::filesystem::path& path) {
  struct stat status {};
  // A device behind the name, such as /dev/null, is neither emptied nor removed.
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
    return;
  }
  guarded_file = file;
  guarded_path = path.c_str();
  struct sigaction action {};
  action.sa_handler = discard_and_end;
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  sigemptyset(&action.sa_mask);
  for (const int signal_number : interruptions) {
    sigaddset(&action.sa_mask, signal_number);
  }
  for (std::size_t i = 0; i < interruptions.size(); ++i) {
    sigaction(interruptions[i], nullptr, &previous_actions[i]);
    // A signal the caller ignores, as nohup does SIGHUP, stays ignored.
    if (previous_actions[i].sa_handler != SIG_IGN) {
      sigaction(interruptions[i], &action, nullptr);
    }
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous_file_size_action);
}

void keep_on_interruption() {
  if (guarded_path == nullptr) {
    return;
  }
  for (std::size_t i = 0; i < interruptions.size(); ++i) {
    sigaction(interruptions[i], &previous_actions[i], nullptr);
  }
  sigaction(SIGXFSZ, &previous_file_size_action, nullptr);
  guarded_file = -1;
  guarded_path = nullptr;
}
