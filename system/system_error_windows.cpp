#include <windows.h>

#include <array>

#include "system/system_error.hpp"

int last_system_error() { return static_cast<int>(GetLastError()); }

std::string system_error_text(int code) {
  // Language 0: the user's own, as the console shows the system's other messages.
  std::array<wchar_t, 512> wide{};
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, static_cast<DWORD>(code), 0, wide.data(),
                                      static_cast<DWORD>(wide.size()), nullptr);
  std::wstring_view text(wide.data(), length);
  // The system ends its messages with a line end, and often a full stop before it.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.remove_suffix(1);
  }
  if (text.empty()) {
    return "error " + std::to_string(code);
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}
