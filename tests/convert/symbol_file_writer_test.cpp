#include "convert/symbol_file_writer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <ostream>
#include <string>

#include "tests/test_files.hpp"

// A failed assertion names the outcome, not its bytes.
void PrintTo(write_outcome outcome, std::ostream* out) {
  constexpr std::array names = {"written", "would_overwrite_library", "failed"};
  *out << names.at(static_cast<std::size_t>(outcome));
}

namespace {

using namespace std::literals;

TEST(WriteSymbolFile, WritesOneCrLfLinePerEntry) {
  const auto directory = fresh_test_directory();
  entry_list entries = read_test_library(directory / "lib01.vkp",
                                         "0000: FFFFFFFF 78563412 ;000: int Sample(void)\n"
                                         "0004: FFFFFFFF 79563412 ;001: void (*Handler)(int a)\n"
                                         "0008: FFFFFFFF 7f563412 ;002: int Lower(void)\n"
                                         "000C: FFFFFFFF 7B563412 ;003: int Gap (int a)\n"
                                         "0010: FFFFFFFF 78563412 ;004: RamValue\n"
                                         "0014: FFFFFFFF 7D563412 ;005: char (*Buffer(int n))\n"
                                         // empty value field: the line ends after "=0x"
                                         "0018: FFFFFFFF \n"
                                         // empty name: the line starts with "=0x"
                                         "A B 11111111 ;(*\n"
                                         // bytes pass unchanged
                                         "A B 1\xff\0"
                                         "34567 ;int \xe9t\0(void)\n"s);
  ASSERT_EQ(
      write_symbol_file(paths_of_library((directory / "lib01.vkp").string()), std::move(entries))
          .outcome,
      write_outcome::written);
  EXPECT_EQ(read_file(directory / "lib01.asm"),
            "Sample=0x12345678\r\n"
            "Handler=0x12345678\r\n"
            "Lower=0x1234567e\r\n"
            "Gap=0x1234567A\r\n"
            "RamValue=0x12345678\r\n"
            "Buffer=0x1234567C\r\n"
            "FFFFFFFF=0x\r\n"
            "=0x11111110\r\n"
            "\xe9t\0=0x6745\0"
            "31\xff\r\n"s);
}

TEST(WriteSymbolFile, EmptiesAnExistingFileWhenThereAreNoEntries) {
  const auto directory = fresh_test_directory();
  write_file(directory / "lib.asm", "old=0x0\r\n");
  entry_list entries = read_test_library(directory / "lib", "; no entries\r\n");
  ASSERT_EQ(
      write_symbol_file(paths_of_library((directory / "lib").string()), std::move(entries)).outcome,
      write_outcome::written);
  EXPECT_EQ(read_file(directory / "lib.asm"), "");
}

TEST(WriteSymbolFile, FailsWhenTheFileCannotBeCreated) {
  const auto directory = fresh_test_directory();
  std::filesystem::create_directory(directory / "lib.asm");
  entry_list entries = read_test_library(directory / "lib.vkp", "A B 11111111 ;int a(void)\n");
  EXPECT_EQ(
      write_symbol_file(paths_of_library((directory / "lib.vkp").string()), std::move(entries))
          .outcome,
      write_outcome::failed);
  EXPECT_TRUE(std::filesystem::is_directory(directory / "lib.asm"));
}

// The symbol file turns out to be the library only once the library has been read: a second
// name made for it meanwhile. The file that is opened is compared, not the names.
TEST(WriteSymbolFile, LeavesTheLibraryAloneWhenItIsTheFileOpened) {
  const auto directory = fresh_test_directory();
  const std::string library = "A B 11111111 ;int a(void)\r\n";
  entry_list entries = read_test_library(directory / "lib.vkp", library);
  std::filesystem::create_hard_link(directory / "lib.vkp", directory / "lib.asm");
  EXPECT_EQ(
      write_symbol_file(paths_of_library((directory / "lib.vkp").string()), std::move(entries))
          .outcome,
      write_outcome::would_overwrite_library);
  EXPECT_EQ(read_file(directory / "lib.vkp"), library);
}

// The library replaced at its name once it has been read, and the new file given the symbol
// file's name too: the file the name leads to now is the library as much as the one read.
TEST(WriteSymbolFile, LeavesTheLibraryAloneWhenItsNameNowLeadsToTheFileOpened) {
  const auto directory = fresh_test_directory();
  entry_list entries = read_test_library(directory / "lib.vkp", "A B 11111111 ;int a(void)\r\n");
  const std::string replacement = "A B 22222222 ;int b(void)\r\n";
  write_file(directory / "new.vkp", replacement);
  std::filesystem::rename(directory / "new.vkp", directory / "lib.vkp");
  std::filesystem::create_hard_link(directory / "lib.vkp", directory / "lib.asm");
  EXPECT_EQ(
      write_symbol_file(paths_of_library((directory / "lib.vkp").string()), std::move(entries))
          .outcome,
      write_outcome::would_overwrite_library);
  EXPECT_EQ(read_file(directory / "lib.vkp"), replacement);
}

// A refusal leaves a file that was there as it was, and leaves no file where there was none.
TEST(WriteSymbolFile, RefusalLeavesWhatWasThere) {
  for (const bool existed : {true, false}) {
    const auto directory = fresh_test_directory();
    if (existed) {
      write_file(directory / "lib.asm", "old=0x0\r\n");
    }
    entry_list entries = read_test_library(directory / "lib.vkp", "A B 11111111 ;int a(void)\r\n");
    entries.library.reset();
    EXPECT_EQ(
        write_symbol_file(paths_of_library((directory / "lib.vkp").string()), std::move(entries))
            .outcome,
        write_outcome::would_overwrite_library);
    if (existed) {
      EXPECT_EQ(read_file(directory / "lib.asm"), "old=0x0\r\n");
    } else {
      EXPECT_FALSE(std::filesystem::exists(directory / "lib.asm"));
    }
  }
}

}  // namespace
