// The floor for a conversion that flushes every symbol line: the I/O that tervox cannot avoid,
// and nothing else. It reads the library whole with read(2) in 1 MiB blocks, cuts it at
// the first 0x1A and splits it into lines, keeping the start of each; then it writes an
// already-correct symbol file with one write(2) per line. It converts nothing.
// Usage: baseline LIBRARY EXPECTED_SYMBOLS OUTPUT
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct file_bytes {
  char* data = nullptr;
  std::size_t size = 0;
};

// realloc, as C programs grow a buffer: large blocks move without being copied.
file_bytes read_whole(const char* path) {
  file_bytes bytes;
  const int file = open(path, O_RDONLY);
  if (file < 0) {
    std::perror(path);
    std::exit(1);
  }
  constexpr std::size_t block_size = 1 << 20;
  std::size_t capacity = 0;
  for (;;) {
    if (capacity - bytes.size < block_size) {
      capacity = capacity == 0 ? block_size : capacity * 2;
      bytes.data = static_cast<char*>(std::realloc(bytes.data, capacity));
      if (bytes.data == nullptr) {
        std::exit(1);
      }
    }
    const ssize_t got = read(file, bytes.data + bytes.size, block_size);
    if (got < 0) {
      std::perror(path);
      std::exit(1);
    }
    if (got == 0) {
      break;
    }
    bytes.size += static_cast<std::size_t>(got);
  }
  close(file);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: baseline LIBRARY EXPECTED_SYMBOLS OUTPUT\n", stderr);
    return 2;
  }
  const file_bytes library = read_whole(argv[1]);
  const char* const cut = static_cast<const char*>(std::memchr(library.data, 0x1A, library.size));
  const char* const library_end = cut != nullptr ? cut : library.data + library.size;
  std::vector<const char*> line_starts;
  for (const char* line = library.data; line < library_end;) {
    line_starts.push_back(line);
    const void* line_feed = std::memchr(line, '\n', static_cast<std::size_t>(library_end - line));
    line = line_feed != nullptr ? static_cast<const char*>(line_feed) + 1 : library_end;
  }
  const file_bytes symbols = read_whole(argv[2]);
  const int output = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (output < 0) {
    std::perror(argv[3]);
    return 1;
  }
  std::size_t lines_written = 0;
  for (const char *line = symbols.data, *end = symbols.data + symbols.size; line < end;) {
    const void* line_feed = std::memchr(line, '\n', static_cast<std::size_t>(end - line));
    const char* next = line_feed != nullptr ? static_cast<const char*>(line_feed) + 1 : end;
    while (line < next) {
      const ssize_t written = write(output, line, static_cast<std::size_t>(next - line));
      if (written < 0) {
        std::perror(argv[3]);
        return 1;
      }
      line += written;
    }
    ++lines_written;
  }
  if (close(output) != 0) {
    return 1;
  }
  // Printing the counts keeps the line split from being optimised away.
  std::printf("%zu library lines, %zu symbol lines\n", line_starts.size(), lines_written);
  std::free(library.data);
  std::free(symbols.data);
  return 0;
}
