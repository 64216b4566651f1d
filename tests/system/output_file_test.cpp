#include "system/output_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/test_files.hpp"

namespace {

// Written part way, then discarded: the run's own file goes, whatever stood beside it stays.
TEST(DiscardOutputFile, RemovesItsOwnFile) {
  const auto directory = fresh_test_directory();
  const output_file file = create_output_file(directory / "lib.asm");
  ASSERT_GE(file.descriptor, 0);
  EXPECT_TRUE(file.created);
  ASSERT_TRUE(write_output(file.descriptor, "partial=0x0\r\n"));
  discard_output_file(file.descriptor, directory / "lib.asm");
  EXPECT_TRUE(close_output_file(file.descriptor));
  EXPECT_FALSE(std::filesystem::exists(directory / "lib.asm"));
}

// Someone moves the file aside while it is written and puts another file, or a second name of the
// library, at its path: the clean-up empties and removes neither, and the moved file holds no
// partial symbols. (Windows lets an open file be moved aside, not replaced at its name.)
TEST(DiscardOutputFile, LeavesWhatWasPutInItsPlace) {
  const std::string library = "A B 11111111 ;int a(void)\r\n";
  const std::string other = "someone else's file\r\n";
  for (const bool hard_link : {false, true}) {
    const auto directory = fresh_test_directory();
    write_file(directory / "lib.vkp", library);
    const output_file file = create_output_file(directory / "lib.asm");
    ASSERT_GE(file.descriptor, 0);
    ASSERT_TRUE(write_output(file.descriptor, "partial=0x0\r\n"));
    if (hard_link) {
      std::filesystem::create_hard_link(directory / "lib.vkp", directory / "put");
    } else {
      write_file(directory / "put", other);
    }
    std::filesystem::rename(directory / "lib.asm", directory / "moved.asm");
    std::filesystem::rename(directory / "put", directory / "lib.asm");
    discard_output_file(file.descriptor, directory / "lib.asm");
    close_output_file(file.descriptor);
    EXPECT_EQ(read_file(directory / "lib.vkp"), library) << "hard link: " << hard_link;
    EXPECT_EQ(read_file(directory / "lib.asm"), hard_link ? library : other)
        << "hard link: " << hard_link;
    EXPECT_EQ(read_file(directory / "moved.asm"), "") << "hard link: " << hard_link;
  }
}

TEST(CreateOutputFile, FailsWhenTheNameIsTaken) {
  const auto directory = fresh_test_directory();
  write_file(directory / "lib.asm", "old=0x0\r\n");
  const output_file file = create_output_file(directory / "lib.asm");
  EXPECT_LT(file.descriptor, 0);
  EXPECT_FALSE(file.created);
  EXPECT_EQ(read_file(directory / "lib.asm"), "old=0x0\r\n");
}

}  // namespace
