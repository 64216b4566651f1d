// Files for tests, written and read back byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "convert/library_reader.hpp"
#include "system/input_file.hpp"

// A fresh, empty directory named after the running test, so parallel runs never collide.
inline std::filesystem::path fresh_test_directory() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path directory =
      std::filesystem::path(testing::TempDir()) / "tervox" / test->test_suite_name() / test->name();
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  return directory;
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The library file read as the tool reads it, from a descriptor of its own.
inline library_read read_library_file(const std::filesystem::path& path) {
  const int library = open_input_file(path);
  EXPECT_GE(library, 0) << "opening " << path;
  library_read read = read_library_entries(library);
  close_input_file(library);
  return read;
}

// The entry list of a library file holding these bytes, read as the tool reads it.
inline entry_list read_test_library(const std::filesystem::path& path, const std::string& bytes) {
  write_file(path, bytes);
  std::optional<entry_list> entries = read_library_file(path).entries;
  EXPECT_TRUE(entries.has_value()) << "reading " << path;
  return entries ? *std::move(entries) : entry_list{};
}
