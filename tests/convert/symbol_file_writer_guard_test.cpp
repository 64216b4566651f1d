// Every way out of the writer gives the signals back their own actions: a guard left in place
// would clean up, at the next signal, a file that is no longer the run's, through a path that
// is gone.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>

#include "convert/symbol_file_writer.hpp"
#include "tests/test_files.hpp"

namespace {

bool has_its_default_action(int signal_number) {
  struct sigaction action {};
  sigaction(signal_number, nullptr, &action);
  return action.sa_handler == SIG_DFL;
}

TEST(WriteSymbolFile, ReleasesTheGuardWhateverTheOutcome) {
  struct row {
    const char* what;
    void (*prepare)(const std::filesystem::path& directory);
    write_outcome outcome;
  };
  const std::array rows = {
      row{"written", [](const std::filesystem::path&) {}, write_outcome::written},
      // Opened, guarded, then found to be the library and abandoned.
      row{"refused once opened",
          [](const std::filesystem::path& directory) {
            std::filesystem::create_hard_link(directory / "lib.vkp", directory / "lib.asm");
          },
          write_outcome::would_overwrite_library},
      row{"not opened",
          [](const std::filesystem::path& directory) {
            std::filesystem::create_directory(directory / "lib.asm");
          },
          write_outcome::failed},
  };
  for (const row& r : rows) {
    const auto directory = fresh_test_directory();
    entry_list entries = read_test_library(directory / "lib.vkp", "A B 11111111 ;int a(void)\r\n");
    r.prepare(directory);
    EXPECT_EQ(
        write_symbol_file(paths_of_library((directory / "lib.vkp").string()), std::move(entries))
            .outcome,
        r.outcome)
        << r.what;
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
      EXPECT_TRUE(has_its_default_action(signal_number))
          << r.what << ": signal " << signal_number << " is still guarded";
    }
  }
}

}  // namespace
