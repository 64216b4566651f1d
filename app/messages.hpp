// The run's words: every failure, note and warning as the console prints it and the page shows
// it. Messages go to standard output alone; reasons and warnings to standard error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert/library_reader.hpp"
#include "convert/symbol_file_path.hpp"
#include "convert/symbol_file_writer.hpp"
#include "system/input_file.hpp"
#include "system/interruption.hpp"

constexpr int failed_run = 1;

// Why a path failed the run: the system's code for it, or words of the tool's own where the
// system's would name the wrong cause.
struct failure_reason {
  std::string_view path;
  int code;
  std::string_view own_words = {};
};

// The reason's line on standard error, `what` before the words and the advice after them.
void explain(const failure_reason& reason, std::string_view advice, std::string_view what = {});

// The message and the path on standard output, the reason where there is one on standard
// error; gives failed_run. Printed in pieces, so that reporting a lack of memory needs none.
int report_failure(std::string_view message, std::string_view path,
                   const std::optional<failure_reason>& reason = std::nullopt,
                   std::string_view advice = {});

int refuse_to_overwrite_library(const std::string& library_path, const std::string& symbol_path);

// A device's name opens the device, or nothing, rather than the user's file.
int refuse_device_as_library(const std::string& library_path);

// Why the library could not be opened: an empty name, a device's name, a folder, or the
// system's reason, with the advice for a library that is not there.
void report_unopened_library(const library_paths& paths, bool device_name,
                             std::string_view advice_when_missing);

// What an interruption while the symbol file is written leaves, said on a terminal in the
// progress line's place.
const interruption_notes& notes_on_a_terminal();

// Prints the size line of the open library. A size that cannot be known before reading (a pipe,
// a FIFO) prints as 0, and standard error says why. Gives the state the size came from.
std::optional<input_file_state> report_library_size(int library, const std::string& library_path);

// The size line showed 0 for a library that yielded bytes, as a file in /proc does.
void note_size_known_once_read(const std::string& library_path);

// A failed reading: UTF-16 or UTF-32 text, the system's failure, a library that changed while
// it was read. Gives failed_run.
int report_read_failure(const library_read& read, const std::string& library_path);

// The library's name led elsewhere, or nowhere, once it was read.
int refuse_replaced_library(const std::string& library_path);

// A writing that did not complete. Gives failed_run.
int report_write_failure(const write_result& written, const std::string& library_path,
                         const std::string& symbol_path);

// The symbol lines an assembler would refuse, each named by its library line, and a library
// that the tool reads as one line; at most a screenful, then how many more there are. Gives
// how many warnings there were.
std::uint64_t report_warnings(const std::string& library_path, const library_read& read,
                              const write_result& written);
