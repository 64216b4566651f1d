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
// A deque grows without the copy spikes of a vector, so memory stays close to the library's
// size. The lines live in `entry_memory`: a run passes an arena, which hands out a million
// small strings far faster than the heap does and frees them all at once.
using entry_list = std::pmr::deque<std::pmr::string>;
std::optional<entry_list> read_library_entries(
    const std::string& library_path,
    std::pmr::memory_resource* entry_memory = std::pmr::get_default_resource());

// True when the line belongs in the entry list.
bool is_entry_line(std::string_view line);
