#include "convert/symbol_file_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/test_files.hpp"

namespace {

using namespace std::literals;

TEST(WriteSymbolFile, WritesOneCrLfLinePerEntry) {
  const auto directory = fresh_test_directory();
  const entry_list entries = {
      "0000: FFFFFFFF 78563412 ;000: int Sample(void)",
      "0004: FFFFFFFF 79563412 ;001: void (*Handler)(int a)",
      "0008: FFFFFFFF 7f563412 ;002: int Lower(void)",
      "000C: FFFFFFFF 7B563412 ;003: int Gap (int a)",
      "0010: FFFFFFFF 78563412 ;004: RamValue",
      "0014: FFFFFFFF 7D563412 ;005: char (*Buffer(int n))",
      "0018: FFFFFFFF ",   // empty value field: the line ends after "=0x"
      "A B 11111111 ;(*",  // empty name: the line starts with "=0x"
      "A B 1\xff\0"
      "34567 ;int \xe9t\0(void)"sv,  // bytes pass unchanged
  };
  ASSERT_TRUE(write_symbol_file((directory / "lib01.vkp").string(), entries));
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
  ASSERT_TRUE(write_symbol_file((directory / "lib").string(), {}));
  EXPECT_EQ(read_file(directory / "lib.asm"), "");
}

TEST(WriteSymbolFile, FailsWhenTheFileCannotBeCreated) {
  const auto directory = fresh_test_directory();
  std::filesystem::create_directory(directory / "lib.asm");
  EXPECT_FALSE(write_symbol_file((directory / "lib.vkp").string(), {"A B 11111111 ;int a(void)"}));
  EXPECT_TRUE(std::filesystem::is_directory(directory / "lib.asm"));
}

}  // namespace
