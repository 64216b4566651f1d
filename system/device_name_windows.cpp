/*
 * Cuts a path down to its file name before the first dot, drops trailing spaces and one colon, and
 * compares the rest in upper case with the device names.
 */
#include <algorithm>
#include <array>
#include <cwctype>
#include <string>
#include <string_view>

#include "system/device_name.hpp"

bool names_a_device(const std::filesystem::path& path) {
  std::wstring stem = path.filename().wstring();
  // Without a dot, find gives npos and the whole name stays; "nul.tar.gz" becomes "nul".
  stem.resize(std::min(stem.size(), stem.find(L'.')));
  // Windows reads "NUL :" and "con:" as the device too: the spaces, a colon, and spaces again.
  const auto drop_spaces = [&stem] {
    while (!stem.empty() && stem.back() == L' ') {
      stem.pop_back();
    }
  };
  drop_spaces();
  if (!stem.empty() && stem.back() == L':') {
    stem.pop_back();
    drop_spaces();
  }
  for (wchar_t& c : stem) {
    c = static_cast<wchar_t>(std::towupper(c));
  }
  constexpr std::array<std::wstring_view, 6> devices = {L"CON", L"PRN",    L"AUX",
                                                        L"NUL", L"CONIN$", L"CONOUT$"};
  // The size is tested first, so stem[3] exists: "COM1" passes, "COM0" and "COM10" do not.
  const bool numbered = stem.size() == 4 &&
                        (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) && stem[3] >= L'1' &&
                        stem[3] <= L'9';
  return numbered || std::find(devices.begin(), devices.end(), stem) != devices.end();
}
