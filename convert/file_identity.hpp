// Which file an open descriptor refers to, whatever name or link led to it.
#pragma once

#include <cstdint>
#include <optional>

struct file_identity {
  std::uint64_t volume;
  std::uint64_t index;
  bool operator==(const file_identity&) const = default;
};

// Absent when the system cannot tell.
std::optional<file_identity> identity_of_open_file(int file);
