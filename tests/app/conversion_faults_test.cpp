// The conversion when a call of the system layer fails: every failure any of its functions can
// give, at each place the tool calls it, each failing closed with its message and the system's
// reason, the library untouched and no incomplete symbol file left but the one it names.
#include "app/conversion.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "system/system_error.hpp"
#include "tests/system/faults/captured_console.hpp"
#include "tests/system/faults/system_faults.hpp"
#include "tests/test_files.hpp"

namespace {

constexpr std::string_view library = "A B 11111111 ;int a(void)\r\nA B 22222222 ;int b(void)\r\n";
constexpr std::string_view symbols = "a=0x11111110\r\nb=0x22222222\r\n";
constexpr std::string_view old_symbols = "old=0x0\r\n";
constexpr std::string_view done = "Done!";

struct fault_case {
  std::vector<system_fault> faults;
  // The symbol file before the run and after it, where there is one.
  std::optional<std::string_view> symbol_file_before;
  // Standard output's last line, `done` for a complete run, and standard error.
  std::string_view last_line;
  std::string_view standard_error;
  std::optional<std::string_view> symbol_file_after;
};

// The faults and the file there before, to say which row failed.
std::string row_name(const fault_case& row) {
  std::string name;
  for (const system_fault& fault : row.faults) {
    name += std::string(fault.function) + " #" + std::to_string(fault.call) + ", ";
  }
  return name + (row.symbol_file_before ? "over an old symbol file" : "no symbol file before");
}

// The text with {lib}, {asm} and {reason} replaced by the library's path, the symbol file's and
// the system's words for the injected code.
std::string with_names(std::string_view text, const std::string& library_path,
                       const std::string& symbol_path) {
  std::string result(text);
  const std::array<std::pair<std::string_view, std::string>, 3> names = {
      {{"{lib}", library_path},
       {"{asm}", symbol_path},
       {"{reason}", system_error_text(injected_reason())}}};
  for (const auto& [placeholder, name] : names) {
    for (std::size_t at = result.find(placeholder); at != std::string::npos;
         at = result.find(placeholder, at + name.size())) {
      result.replace(at, placeholder.size(), name);
    }
  }
  return result;
}

std::string last_line_of(std::string_view text) {
  if (text.ends_with('\n')) {
    text.remove_suffix(1);
  }
  const std::size_t start = text.rfind('\n');
  return std::string(text.substr(start == std::string_view::npos ? 0 : start + 1));
}

TEST(ConvertLibrary, EveryFailureOfTheSystemFailsClosedWithItsMessage) {
  const std::optional<std::string_view> none;
  const std::optional<std::string_view> old = old_symbols;
  const std::string_view opening = "Error opening file {lib}";
  const std::string_view reading = "Error reading file {lib}";
  const std::string_view refused = "Error: symbol file would overwrite library file {lib}";
  const std::string_view writing = "Error writing file {asm}";
  const std::string_view library_reason = "tervox: {lib}: {reason}\n";
  const std::string_view reason = "tervox: {asm}: {reason}\n";
  const std::string_view left =
      "tervox: {asm}: {reason}\ntervox: {asm}: a partial symbol file is left: {reason}\n";
  const std::vector<fault_case> cases = {
      {{{"open_input_file", 1}}, old, opening, library_reason, old},
      {{{"read_input", 1}}, old, reading, library_reason, old},
      // The read that would find the end.
      {{{"read_input", 2}}, none, reading, library_reason, none},
      // Which file the library is, and which the symbol path names, before the banner: the
      // writer asks again.
      {{{"identity_of_open_file", 1}}, none, done, "", symbols},
      {{{"identity_of_named_file", 1}}, none, done, "", symbols},
      // The library's state once read, to tell whether it changed meanwhile.
      {{{"state_of_input_file", 2}}, old, reading, library_reason, old},
      // Which file the library's name leads to once read: the writer asks again.
      {{{"identity_of_named_file", 2}}, none, done, "", symbols},
      // Which file was read, and which the library's name leads to now: the file opened for
      // writing could be the library, so it is left alone.
      {{{"identity_of_open_file", 2}}, old, refused, "", old},
      {{{"identity_of_named_file", 3}}, old, refused, "", old},
      // Which file was opened for writing.
      {{{"identity_of_open_file", 3}}, none, writing, reason, none},
      {{{"identity_of_open_file", 3}}, old, writing, reason, old},
      {{{"open_existing_output_file", 1}}, old, writing, reason, old},
      {{{"hold_interruptions", 1}}, none, writing, reason, none},
      {{{"create_output_file", 1}}, none, writing, reason, none},
      {{{"guard_output_file", 1}}, none, writing, reason, none},
      {{{"guard_output_file", 1}}, old, writing, reason, old},
      {{{"empty_output_file", 1}}, old, writing, reason, old},
      // The old symbols were emptied for the new ones, which are incomplete.
      {{{"write_output", 1}}, old, writing, reason, none},
      {{{"write_output", 2}}, none, writing, reason, none},
      // No second descriptor to close the file by, or the close says it was not stored.
      {{{"duplicate_output_file", 1}}, none, writing, reason, none},
      {{{"close_output_file", 1}}, none, writing, reason, none},
      // The file can then be neither removed nor emptied; the second left looks whole.
      {{{"write_output", 2}, {"discard_output_file", 1}}, none, writing, left, "a=0x11111110\r\n"},
      {{{"close_output_file", 1}, {"discard_output_file", 1}}, none, writing, left, symbols},
  };
  for (const fault_case& row : cases) {
    SCOPED_TRACE(row_name(row));
    const auto directory = fresh_test_directory();
    const std::string library_path = (directory / "lib.vkp").string();
    const std::string symbol_path = (directory / "lib.asm").string();
    write_file(library_path, std::string(library));
    if (row.symbol_file_before) {
      write_file(symbol_path, std::string(*row.symbol_file_before));
    }
    take_captured_output();
    plan_system_faults(row.faults);
    const conversion_result result =
        convert_library({library_path, std::chrono::steady_clock::now(), {}});
    EXPECT_EQ(faults_injected(), row.faults.size());
    plan_system_faults({});
    const captured_output output = take_captured_output();

    EXPECT_EQ(result.status, row.last_line == done ? 0 : 1);
    const std::string last_line = last_line_of(output.standard_output);
    if (row.last_line == done) {
      EXPECT_TRUE(last_line.starts_with(done)) << output.standard_output;
    } else {
      EXPECT_EQ(last_line, with_names(row.last_line, library_path, symbol_path));
    }
    EXPECT_EQ(output.standard_error, with_names(row.standard_error, library_path, symbol_path));
    EXPECT_EQ(read_file(library_path), library);
    EXPECT_EQ(std::filesystem::exists(symbol_path), row.symbol_file_after.has_value());
    if (row.symbol_file_after) {
      EXPECT_EQ(read_file(symbol_path), *row.symbol_file_after);
    }
  }
}

// A size the system cannot tell, for the report or for a long line's block, costs the run
// nothing but the figure: the symbols are whole.
TEST(ConvertLibrary, SizesTheSystemCannotTellLeaveTheSymbolsWhole) {
  const std::string long_line =
      "A B 33333333 ;int c(" + std::string(std::size_t{3} << 20, 'v') + ")\r\n";
  struct size_case {
    system_fault fault;
    std::string library;
    std::string_view symbols;
    // The size line, and what standard error says of it.
    std::string_view size_line;
    std::string_view standard_error;
  };
  const std::vector<size_case> cases = {
      {{"state_of_input_file", 1},
       std::string(library),
       symbols,
       "->Library size: 0 KBytes.\n",
       "its size is known only once it is read (it is no regular file), so it shows as 0\n"},
      // A long line's block is then doubled rather than sized to the rest of the file.
      {{"remaining_input", 1}, long_line, "c=0x33333332\r\n", "->Library size: 3072 KBytes.\n", ""},
  };
  for (const size_case& row : cases) {
    SCOPED_TRACE(row.fault.function);
    const auto directory = fresh_test_directory();
    write_file(directory / "lib.vkp", row.library);
    plan_system_faults({row.fault});
    const conversion_result result =
        convert_library({(directory / "lib.vkp").string(), std::chrono::steady_clock::now(), {}});
    EXPECT_EQ(faults_injected(), 1U);
    plan_system_faults({});
    const captured_output output = take_captured_output();
    EXPECT_EQ(result.status, 0) << output.standard_output << output.standard_error;
    EXPECT_EQ(read_file(directory / "lib.asm"), row.symbols);
    EXPECT_NE(output.standard_output.find(row.size_line), std::string::npos)
        << output.standard_output;
    EXPECT_TRUE(output.standard_error.ends_with(row.standard_error)) << output.standard_error;
    EXPECT_EQ(output.standard_error.empty(), row.standard_error.empty()) << output.standard_error;
  }
}

// A library that changes between two reads, as another program's writing makes it: the run
// fails with a read error that names both sizes, and leaves the old symbol file as it was.
TEST(ConvertLibrary, LibraryThatChangesWhileItIsReadIsRefused) {
  const std::string entry = "A B 11111111 ;int a(void)\r\n";
  std::string big_library;
  while (big_library.size() < (std::size_t{3} << 20)) {
    big_library += entry;
  }
  const std::string other_library = std::string(big_library.size() - 1, ';') + "\n";
  struct change_case {
    std::string_view name;
    std::function<void(const std::filesystem::path&)> change;
    std::uintmax_t size_once_read;
  };
  const std::vector<change_case> cases = {
      {"truncated",
       [](const std::filesystem::path& path) { std::filesystem::resize_file(path, 1U << 20U); },
       1U << 20U},
      {"appended",
       [&](const std::filesystem::path& path) {
         std::ofstream(path, std::ios::binary | std::ios::app) << entry << entry;
       },
       big_library.size() + 2 * entry.size()},
      // Written over in place by a library of the same size with a time of its own, as a copy
      // that keeps the original's time writes it.
      {"written over",
       [&](const std::filesystem::path& path) {
         std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << other_library;
         std::filesystem::last_write_time(
             path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
       },
       big_library.size()},
  };
  for (const change_case& row : cases) {
    SCOPED_TRACE(row.name);
    const auto directory = fresh_test_directory();
    const std::filesystem::path library_path = directory / "lib.vkp";
    write_file(library_path, big_library);
    write_file(directory / "lib.asm", std::string(old_symbols));
    take_captured_output();
    plan_system_faults({}, {{"read_input", 2, [&] { row.change(library_path); }}});
    const conversion_result result =
        convert_library({library_path.string(), std::chrono::steady_clock::now(), {}});
    plan_system_faults({});
    const captured_output output = take_captured_output();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(last_line_of(output.standard_output), "Error reading file " + library_path.string());
    EXPECT_EQ(output.standard_error,
              "tervox: " + library_path.string() + ": the library changed while it was read (" +
                  std::to_string(big_library.size()) + " bytes when the run began, " +
                  std::to_string(row.size_once_read) +
                  " once read); convert it again once nothing is writing to it\n");
    EXPECT_EQ(read_file(directory / "lib.asm"), old_symbols);
  }
}

}  // namespace
