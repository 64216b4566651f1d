// A fuzz target's oracle: a property that fails shows the input that broke it, then aborts.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

// The input in hex, cut to a screenful: the bytes that break a property are often few.
inline void require(bool condition, std::string_view input) {
  if (condition) {
    return;
  }
  constexpr std::size_t shown = 512;
  std::fprintf(stderr, "a property failed for this input of %zu bytes:\n", input.size());
  for (std::size_t i = 0; i < input.size() && i < shown; ++i) {
    std::fprintf(stderr, "%02x%s", static_cast<unsigned char>(input[i]), i % 32 == 31 ? "\n" : " ");
  }
  std::fprintf(stderr, "%s\n", input.size() > shown ? "..." : "");
  std::abort();
}
