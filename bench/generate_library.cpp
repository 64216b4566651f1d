// Writes a made-up library of N entries and the symbol file it must give, both deterministic.
// The mix is that of real libraries: long declarations with varied types and parameters, a
// fifth of them function pointers in three forms, data items, a space before the parenthesis or
// an asterisk glued to the name, 5% skip markers (some in lowercase), 3% lowercase values, most
// addresses odd, and a section of '+', ';' and empty lines every 4096 entries.
// Usage: generate_library N LIBRARY EXPECTED_SYMBOLS
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// A small xorshift generator: the same files on every host and every run.
std::uint32_t next_random(std::uint64_t& state) {
  // The state must never be 0, since shifts and XORs of 0 give 0 again, for good.
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<std::uint32_t>(state >> 16);
}

// Gives 0 to bound - 1, so `bound` must not be 0. Each call moves the shared state on, so a draw
// added or left out changes all that follows it.
std::uint32_t below(std::uint64_t& state, std::uint32_t bound) {
  return next_random(state) % bound;
}

template <std::size_t size>
std::string_view pick(std::uint64_t& state, const std::array<std::string_view, size>& choices) {
  return choices[below(state, static_cast<std::uint32_t>(size))];
}

// Filled from the last digit back, four bits at a time. Digits that do not fit are dropped from
// the front: 0x1234 in two digits gives "34".
std::string hex(std::uint32_t value, int digit_count, bool lowercase) {
  const char* const digits = lowercase ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string text(static_cast<std::size_t>(digit_count), '0');
  for (int i = digit_count - 1; i >= 0; --i, value >>= 4) {
    text[static_cast<std::size_t>(i)] = digits[value & 0xFU];
  }
  return text;
}

// Hexadecimal without leading zeros.
std::string hex_number(std::size_t value) {
  std::string text;
  // The body runs before the test, so that 0 gives "0" and not an empty text.
  do {
    text.push_back("0123456789ABCDEF"[value & 0xFU]);
    value >>= 4;
  } while (value != 0);
  // The digits were pushed lowest first: 26 is held as "A1" and returned as "1A".
  return {text.rbegin(), text.rend()};
}

// The order in which a library stores an address: 0xA0000011 gives "110000A0". convert_address
// undoes it by taking the pairs from the end.
std::string hex_bytes_low_first(std::uint32_t value, bool lowercase) {
  std::string text;
  for (int byte = 0; byte < 4; ++byte, value >>= 8) {
    text += hex(value & 0xFFU, 2, lowercase);
  }
  return text;
}

constexpr std::array<std::string_view, 17> types = {
    "int",     "void",          "char",           "unsigned int", "short",     "long",
    "BOOL",    "unsigned char", "void *",         "char *",       "int *",     "Buffer *",
    "Timer *", "const char *",  "unsigned short", "Clock",        "DirEntry *"};
constexpr std::array<std::string_view, 20> prefixes = {
    "",    "",    "",    "Lib", "Gui", "Snd", "Fs",  "Net", "Ram", "Ui",
    "Kbd", "Tmr", "Mem", "Str", "Gps", "Obs", "Cfg", "Irq", "Dma", "Usb"};
constexpr std::array<std::string_view, 24> verbs = {
    "Get",    "Set",     "Open",   "Close", "Read", "Write",  "Alloc", "Free",
    "Create", "Destroy", "Start",  "Stop",  "Find", "Send",   "Recv",  "Init",
    "Reset",  "Draw",    "Update", "Check", "Lock", "Unlock", "Play",  "Show"};
constexpr std::array<std::string_view, 30> nouns = {
    "Buffer", "Handler", "Item", "File",  "Dir",   "Timer", "Window", "Font",  "Color",  "Socket",
    "Queue",  "Event",   "Task", "Mutex", "Image", "Text",  "Menu",   "Key",   "Volume", "Profile",
    "Screen", "Icon",    "Name", "Path",  "Size",  "Date",  "Time",   "State", "Mode",   "Level"};
// One list holds a "(*" of its own, and it must not be taken for the entry's name, which stands
// before it.
constexpr std::array<std::string_view, 13> parameters = {"void",
                                                         "int a",
                                                         "int n",
                                                         "char *buf, int len",
                                                         "const char *s",
                                                         "void *p",
                                                         "int id, int flags",
                                                         "Buffer *buf, const char *fmt, ...",
                                                         "unsigned int size",
                                                         "Timer *tmr, long ms, void (*cb)(void)",
                                                         "int x, int y, int w, int h",
                                                         "Clock *t",
                                                         "DirEntry *de, int n"};

// The declaration of an entry, and the name the tool must take from it.
std::string declaration(std::uint64_t& state, std::size_t index, std::string& name) {
  name = std::string(pick(state, prefixes)) + std::string(pick(state, verbs)) +
         std::string(pick(state, nouns));
  // About 60 names in 100 carry their entry's index, as "_1A" for entry 26; the others may occur
  // more than once.
  if (below(state, 100) < 60) {
    name += '_';
    name += hex_number(index);
  }
  const std::string type(pick(state, types));
  const std::string parameter_list(pick(state, parameters));
  // One roll chooses the form: 0 to 19 a function pointer, 20 to 29 a data item, 30 to 32 a space
  // before the parenthesis, 33 to 35 a glued asterisk, and the other 64 a plain function.
  const std::uint32_t roll = below(state, 100);
  if (roll < 20) {
    const std::uint32_t form = below(state, 10);
    if (form < 8) {
      return type + " (*" + name + ")(" + parameter_list + ")";
    }
    // Here the parameter list lies inside the outer parentheses, so a '(' and not a ')' ends the
    // name: "int (*Name(void))".
    if (form < 9) {
      return type + " (*" + name + "(" + parameter_list + "))";
    }
    return type + "(*" + name + ")(" + parameter_list + ")";
  }
  // A data item is its bare name; the type and the parameters drawn above go unused.
  if (roll < 30) {
    return name;
  }
  if (roll < 33) {
    return type + " " + name + " (" + parameter_list + ")";
  }
  if (roll < 36) {
    return "void *" + name + "(" + parameter_list + ")";
  }
  return type + " " + name + "(" + parameter_list + ")";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: generate_library N LIBRARY EXPECTED_SYMBOLS\n", stderr);
    return 2;
  }
  const std::size_t entry_count = std::stoull(argv[1]);
  // Binary mode on both streams keeps each "\r\n" as written; text mode on Windows would add a
  // second CR.
  std::ofstream library(argv[2], std::ios::binary);
  std::ofstream symbols(argv[3], std::ios::binary);
  // A fixed seed other than 0, as next_random needs.
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  constexpr std::uint32_t base = 0xA0000000U;
  library << "; generated library, " << entry_count << " entries\r\n"
          << "; offset second   value    ;index: declaration\r\n+A0000000\r\n\r\n";
  std::string name;
  for (std::size_t index = 0; index < entry_count; ++index) {
    // Entry 0 is left out because the header has already written its '+' line. Entry 4096 writes
    // "+A0010000" and section 1.
    if (index != 0 && index % 4096 == 0) {
      library << "\r\n+" << hex(base + static_cast<std::uint32_t>(index * 16), 8, false)
              << "\r\n;--- section " << index / 4096 << " ---\r\n";
    }
    // The offset keeps to four digits by wrapping: entry 16384 would be at 0x10000 and gets "0000"
    // again.
    library << hex(static_cast<std::uint32_t>(index * 4) & 0xFFFFU, 4, false) << ": FFFFFFFF ";
    // 500 in 10000 is the 5% of skip markers. Such an entry still has a full declaration, but
    // `continue` passes over its symbol line, as the tool must give none.
    if (below(state, 10000) < 500) {
      library << (below(state, 10) == 0 ? "d11ba5ed" : "D11BA5ED") << " ;"
              << hex(static_cast<std::uint32_t>(index) & 0xFFFU, 3, false) << ": "
              << declaration(state, index, name) << "\r\n";
      continue;
    }
    // The doubled draw is even and below 0x8000000, so addresses run from A0000000 to A7FFFFFE and
    // the sum cannot overflow.
    std::uint32_t address = base + below(state, 1U << 26) * 2;
    if (below(state, 10) < 7) {
      address |= 1;  // an odd function address, whose lowest bit the tool clears
    }
    // One choice of case serves both files, since the tool keeps the case of the digits it is
    // given.
    const bool lowercase = below(state, 100) < 3;
    // declaration() also sets `name`, so this line must be written before the symbol line below.
    library << hex_bytes_low_first(address, lowercase) << " ;"
            << hex(static_cast<std::uint32_t>(index) & 0xFFFU, 3, false) << ": "
            << declaration(state, index, name) << "\r\n";
    // The expected address has its lowest bit cleared: "110000A0" in the library, drawn as
    // A0000011, must give 0xA0000010.
    symbols << name << "=0x" << hex(address & ~1U, 8, lowercase) << "\r\n";
  }
  return library && symbols ? 0 : 1;
}
