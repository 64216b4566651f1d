// The floor for a conversion that flushes every symbol line: read the library whole in large
// blocks and split it into lines, then write an already-correct symbol file with one write call
// per line. Usage: baseline LIBRARY EXPECTED_SYMBOLS OUTPUT
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string read_whole(const char* path) {
  const int file = open(path, O_RDONLY);
  std::string bytes;
  if (file < 0) {
    return bytes;
  }
  constexpr std::size_t block_size = 1 << 20;
  for (;;) {
    const std::size_t used = bytes.size();
    bytes.resize(used + block_size);
    const ssize_t got = read(file, bytes.data() + used, block_size);
    bytes.resize(used + static_cast<std::size_t>(got > 0 ? got : 0));
    if (got <= 0) {
      break;
    }
  }
  close(file);
  return bytes;
}

std::vector<std::string_view> split_lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    lines.push_back(bytes.substr(0, end == std::string_view::npos ? end : end + 1));
    bytes.remove_prefix(lines.back().size());
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: baseline LIBRARY EXPECTED_SYMBOLS OUTPUT\n";
    return 2;
  }
  const std::string library = read_whole(argv[1]);
  const std::vector<std::string_view> library_lines = split_lines(library);
  const std::string symbols = read_whole(argv[2]);
  const int output = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (output < 0) {
    return 1;
  }
  for (const std::string_view line : split_lines(symbols)) {
    // A loop of writes reads plainer than any_of with a side effect.
    // cppcheck-suppress useStlAlgorithm
    if (write(output, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      return 1;
    }
  }
  std::cout << library_lines.size() << " library lines\n";
  return close(output) == 0 ? 0 : 1;
}
