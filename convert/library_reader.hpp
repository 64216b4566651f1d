// Reading a library file into its entry list.
#pragma once

#include <deque>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>

// The library's entry lines in file order: lines that are empty, start with '+' or ';', or carry
// the skip marker are left out. A line ends at LF (a CR before it is dropped) and the input ends
// at a 0x1A byte. No list at all when the file cannot be opened or a read fails part way.
// The lines are views into the library's text, which is read into `library_text` and must stay
// there until the list is written: an arena hands out the memory at once and frees it all
// together, and no line is copied. A deque grows without the copy spikes of a vector.
using entry_list = std::pmr::deque<std::string_view>;
std::optional<entry_list> read_library_entries(const std::string& library_path,
                                               std::pmr::monotonic_buffer_resource& library_text);

// True when the line belongs in the entry list.
bool is_entry_line(std::string_view line);
