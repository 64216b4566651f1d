#include "convert/assembler_symbol.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

enum byte_kind : unsigned char {
  name_start = 1,
  name_part = 2,
  hex_digit = 4,
};

constexpr std::array<unsigned char, 256> make_byte_kinds() {
  std::array<unsigned char, 256> kinds{};
  for (unsigned byte = 0; byte < kinds.size(); ++byte) {
    const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    const bool digit = byte >= '0' && byte <= '9';
    if (letter || byte == '_' || byte == '.' || byte == '$' || byte > 0x7F) {
      kinds[byte] |= name_start | name_part;
    }
    if (digit) {
      kinds[byte] |= name_part;
    }
    if (digit || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F')) {
      kinds[byte] |= hex_digit;
    }
  }
  return kinds;
}

constexpr std::array<unsigned char, 256> byte_kinds = make_byte_kinds();

// The kinds that all of `count` bytes share.
template <std::size_t count>
unsigned char kinds_of(const unsigned char* bytes) {
  unsigned char common = byte_kinds[bytes[0]];
  for (std::size_t i = 1; i < count; ++i) {
    common &= byte_kinds[bytes[i]];
  }
  return common;
}

// Whether every byte of the text is of the kind, looked up in a table with no branch a byte:
// every byte of every symbol line is looked at. The last group of bytes overlaps the one before
// it rather than ending in a loop of single bytes, since a byte looked at twice changes nothing:
// a name of up to sixteen bytes takes two looks, with no loop whose length varies from one name
// to the next and that the processor would mispredict.
bool all_of_kind(std::string_view text, byte_kind kind) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  constexpr std::size_t wide = 8;
  constexpr std::size_t narrow = 4;
  unsigned char common = kind;
  if (size >= wide) {
    for (std::size_t i = 0; i + wide < size; i += wide) {
      common &= kinds_of<wide>(bytes + i);
    }
    common &= kinds_of<wide>(bytes + size - wide);
  } else if (size >= narrow) {
    common &= static_cast<unsigned char>(kinds_of<narrow>(bytes) &
                                         kinds_of<narrow>(bytes + size - narrow));
  } else {
    for (std::size_t i = 0; i < size; ++i) {
      common &= byte_kinds[bytes[i]];
    }
  }
  return common != 0;
}

// Whether each of eight bytes is a hexadecimal digit, in either case, worked out on all eight at
// once: an address has eight digits on nearly every line. Each test adds to the byte's low seven
// bits what carries into its high bit at the edge of a range, and no sum leaves its byte.
bool eight_hex_digits(const char* bytes) {
  constexpr std::uint64_t ones = 0x0101010101010101U;
  constexpr std::uint64_t high_bits = 0x80U * ones;
  constexpr std::uint64_t low_bits = 0x7FU * ones;
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  const auto at_least = [](std::uint64_t seven_bits, unsigned char edge) {
    return (seven_bits + (0x80U - edge) * ones) & high_bits;
  };
  const std::uint64_t low = word & low_bits;
  const std::uint64_t digit = at_least(low, '0') & ~at_least(low, '9' + 1);
  // ORing 0x20 takes 'A' to 'F' onto 'a' to 'f', and nothing else there.
  const std::uint64_t lower = (word | (0x20U * ones)) & low_bits;
  const std::uint64_t letter = at_least(lower, 'a') & ~at_least(lower, 'f' + 1);
  // A byte above 0x7F is none, whatever its low bits are.
  return ((digit | letter) & ~word & high_bits) == high_bits;
}

}  // namespace

bool is_assembler_symbol_name(std::string_view name) {
  return !name.empty() &&
         (byte_kinds[static_cast<unsigned char>(name.front())] & name_start) != 0 &&
         all_of_kind(name.substr(1), name_part);
}

reserved_name reserved_assembler_name(std::string_view name) {
  using namespace std::literals;
  if (name == "."sv) {
    // ".=ADDRESS" moves where the assembler puts what follows, and sets no symbol.
    return reserved_name::location_counter;
  }
  // The sections every object has from its start: "is already defined".
  constexpr std::array sections = {".text"sv, ".data"sv, ".bss"sv};
  return std::find(sections.begin(), sections.end(), name) != sections.end()
             ? reserved_name::section
             : reserved_name::none;
}

bool is_hex_digits(std::string_view digits) {
  if (digits.size() == sizeof(std::uint64_t)) {
    return eight_hex_digits(digits.data());
  }
  return !digits.empty() && all_of_kind(digits, hex_digit);
}
