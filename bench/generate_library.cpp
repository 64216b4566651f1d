// Writes a made-up library of N entries and the symbol file it must give, both deterministic.
// Usage: generate_library N LIBRARY EXPECTED_SYMBOLS
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// A small xorshift generator: the same files on every host and every run.
std::uint32_t next_random(std::uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<std::uint32_t>(state >> 16);
}

std::string hex(std::uint32_t value, int digit_count, bool lowercase) {
  const char* const digits = lowercase ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string text(static_cast<std::size_t>(digit_count), '0');
  for (int i = digit_count - 1; i >= 0; --i, value >>= 4) {
    text[static_cast<std::size_t>(i)] = digits[value & 0xFU];
  }
  return text;
}

std::string hex_bytes_low_first(std::uint32_t value, bool lowercase) {
  std::string text;
  for (int byte = 0; byte < 4; ++byte, value >>= 8) {
    text += hex(value & 0xFFU, 2, lowercase);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: generate_library N LIBRARY EXPECTED_SYMBOLS\n";
    return 2;
  }
  const std::size_t entry_count = std::stoull(argv[1]);
  std::ofstream library(argv[2], std::ios::binary);
  std::ofstream symbols(argv[3], std::ios::binary);
  const std::array<const char*, 8> groups = {"Sys",  "Timer", "Lcd",   "Key",
                                             "File", "Radio", "Audio", "Power"};
  const std::array<const char*, 8> verbs = {"Init",  "Read",  "Write",  "Open",
                                            "Close", "Query", "Update", "Reset"};
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  library << "; generated library, " << entry_count << " entries\r\n";
  for (std::size_t index = 0; index < entry_count; ++index) {
    const std::uint32_t roll = next_random(state) % 100;
    const std::uint32_t address = 0x20000000U + (next_random(state) & 0x00FFFFFFU);
    const std::string name =
        std::string(groups[index % 8]) + verbs[(index / 8) % 8] + std::to_string(index);
    if (index % 64 == 0) {
      library << "\r\n+ " << groups[index % 8] << " services\r\n";
    }
    if (index % 97 == 0) {
      library << "; " << name << " and the calls after it changed in build " << index << "\r\n";
    }
    library << hex(static_cast<std::uint32_t>(index * 4) & 0xFFFFU, 4, false) << ": FFFFFFFF ";
    if (roll < 5) {
      library << "D11BA5ED ;" << index % 1000 << ": void " << name << "(void)\r\n";
      continue;
    }
    const bool lowercase = roll < 7;
    library << hex_bytes_low_first(address, lowercase) << " ;" << index % 1000 << ": ";
    if (roll < 20) {
      library << "void (*" << name << "Hook)(int event, void *context)\r\n";
      symbols << name << "Hook";
    } else if (roll < 35) {
      library << name << "Value\r\n";
      symbols << name << "Value";
    } else if (roll < 45) {
      library << "void *" << name << "Buffer(unsigned int size)\r\n";
      symbols << name << "Buffer";
    } else {
      library << "int " << name << "(int handle, void *data)\r\n";
      symbols << name;
    }
    symbols << "=0x" << hex(address & ~1U, 8, lowercase) << "\r\n";
  }
  return library && symbols ? 0 : 1;
}
