// The writer's memory: running out part way leaves no half-written symbol file, and long lines
// never pile up. These tests replace the global allocation functions, so they are a program of
// their own.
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
// The largest allocation made since this was last reset.
std::size_t largest_allocation = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (allocations_until_failure == 0) {
    throw std::bad_alloc();
  }
  if (allocations_until_failure > 0) {
    --allocations_until_failure;
  }
  if (size > largest_allocation) {
    largest_allocation = size;
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}

// Kept out of line: inlined where a string frees its memory, they show GCC a block from operator
// new handed to free, and it warns of a mismatch, though this operator new took it from malloc.
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

TEST(WriteSymbolFile, RemovesItsFileWhenMemoryRunsOut) {
  const auto directory = fresh_test_directory();
  const std::string library = (directory / "lib.vkp").string();
  std::string short_lines;
  std::string short_symbols;
  for (int line = 0; line < 1100; ++line) {
    short_lines += "A B 11111111 ;int a(void)\n";
    short_symbols += "a=0x11111110\r\n";
  }
  // The last symbol line is longer than all the short ones together, so the writer's buffer
  // must grow there, after the first lines are in the file.
  const std::string long_name(20000, 'b');
  const std::string long_line = "A B 22222222 ;int " + long_name + "(void)";
  for (long allowed = 0; allowed < 100; ++allowed) {
    entry_list entries = read_test_library(library, short_lines + long_line);
    allocations_until_failure = allowed;
    write_outcome written = write_outcome::failed;
    try {
      written = write_symbol_file(paths_of_library(library), std::move(entries)).outcome;
    } catch (const std::bad_alloc&) {
      allocations_until_failure = -1;
      EXPECT_FALSE(std::filesystem::exists(directory / "lib.asm"))
          << "after running out of memory with " << allowed << " allocations allowed";
      continue;
    }
    allocations_until_failure = -1;
    // Enough memory at last: the whole file, and no further failing allocation to try.
    ASSERT_EQ(written, write_outcome::written) << "with " << allowed << " allocations allowed";
    EXPECT_EQ(read_file(directory / "lib.asm"), short_symbols + long_name + "=0x22222222\r\n");
    return;
  }
  FAIL() << "the writer never finished";
}

TEST(WriteSymbolFile, NeedsNoMoreMemoryForLongLinesThanTheLongestTakes) {
  const auto directory = fresh_test_directory();
  const std::string library = (directory / "lib.vkp").string();
  const std::string name(100000, 'n');
  std::string lines;
  for (int line = 0; line < 100; ++line) {
    lines += "A B 11111111 ;int " + name + "(void)\n";
  }
  entry_list entries = read_test_library(library, lines);
  largest_allocation = 0;
  ASSERT_EQ(write_symbol_file(paths_of_library(library), std::move(entries)).outcome,
            write_outcome::written);
  // The list's own text was allocated by the reader; the writer's symbol lines, 10 MB in all,
  // may be held a few at a time, never all together.
  EXPECT_LT(largest_allocation, std::size_t{1} << 20);
  EXPECT_EQ(std::filesystem::file_size(directory / "lib.asm"), 100 * (name.size() + 13));
}

}  // namespace
