// The writer running out of memory part way: it must leave no half-written symbol file.
// This test replaces the global allocation functions, so it is a program of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "convert/symbol_file_writer.hpp"
#include "tests/test_files.hpp"

namespace {

// Allocations left before the next one fails; negative means never fail.
long allocations_until_failure = -1;

}  // namespace

void* operator new(std::size_t size) {
  if (allocations_until_failure == 0) {
    throw std::bad_alloc();
  }
  if (allocations_until_failure > 0) {
    --allocations_until_failure;
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

TEST(WriteSymbolFile, RemovesItsFileWhenMemoryRunsOut) {
  const auto directory = fresh_test_directory();
  const std::string library = (directory / "lib.vkp").string();
  // The second symbol line is longer than any before it, so the line buffer must grow there.
  const std::string long_line = "A B 22222222 ;int " + std::string(4096, 'b') + "(void)";
  for (long allowed = 0; allowed < 100; ++allowed) {
    entry_list entries = read_test_library(library, "A B 11111111 ;int a(void)\n" + long_line);
    allocations_until_failure = allowed;
    write_outcome written = write_outcome::failed;
    try {
      written = write_symbol_file(library, std::move(entries));
    } catch (const std::bad_alloc&) {
      allocations_until_failure = -1;
      EXPECT_FALSE(std::filesystem::exists(directory / "lib.asm"))
          << "after running out of memory with " << allowed << " allocations allowed";
      continue;
    }
    allocations_until_failure = -1;
    // Enough memory at last: the whole file, and no further failing allocation to try.
    ASSERT_EQ(written, write_outcome::written) << "with " << allowed << " allocations allowed";
    EXPECT_EQ(read_file(directory / "lib.asm"),
              "a=0x11111110\r\n" + std::string(4096, 'b') + "=0x22222222\r\n");
    return;
  }
  FAIL() << "the writer never finished";
}

}  // namespace
