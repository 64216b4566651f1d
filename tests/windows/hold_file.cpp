// Holds a file open with no sharing, as an editor or an assembler may: writes TEXT to it, makes
// the file HELD once it holds it, and lets it go when the file RELEASE appears.
// Usage: hold_file FILE TEXT HELD RELEASE
#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc != 5) {
    return 2;
  }
  const HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return 1;
  }
  DWORD written = 0;
  WriteFile(file, argv[2], static_cast<DWORD>(std::strlen(argv[2])), &written, nullptr);
  FlushFileBuffers(file);
  CloseHandle(CreateFileA(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  while (GetFileAttributesA(argv[4]) == INVALID_FILE_ATTRIBUTES) {
    Sleep(10);
  }
  CloseHandle(file);
  return 0;
}
