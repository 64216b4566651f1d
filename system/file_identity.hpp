// Which file an open descriptor or a name refers to, whatever name or link led to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

struct file_identity {
  std::uint64_t volume;
  std::uint64_t index;
  bool operator==(const file_identity&) const = default;
};

// Absent when the system cannot tell.
std::optional<file_identity> identity_of_open_file(int file);

// What a name refers to now, through links.
struct named_file {
  // False when nothing is there, a dangling link included.
  bool exists;
  // Absent when something is there but the system cannot tell what.
  std::optional<file_identity> identity;
  // A folder, which holds no text to read.
  bool directory = false;
};
named_file identity_of_named_file(const std::filesystem::path& path);
