#include <io.h>
#include <windows.h>

#include <atomic>

#include "convert/interruption.hpp"

// The console runs a control handler on a thread of its own, with nothing but what it finds
// here: the handle of the one file being written.
namespace {

std::atomic<HANDLE> guarded_file{INVALID_HANDLE_VALUE};

BOOL WINAPI discard_and_end(DWORD /*event*/) {
  const HANDLE file = guarded_file.load();
  if (file != INVALID_HANDLE_VALUE) {
    // Emptied first, so that a file that cannot be removed holds no partial symbols; removed
    // when the process ends and the handle closes.
    FILE_END_OF_FILE_INFO end{};
    SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end);
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
  }
  return FALSE;  // the default handling ends the process
}

}  // namespace

void discard_on_interruption(int file, const std::filesystem::path& /*path*/) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file));
  // A device behind the name, such as NUL, is neither emptied nor removed.
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
    return;
  }
  guarded_file = handle;
  SetConsoleCtrlHandler(discard_and_end, TRUE);
}

void keep_on_interruption() {
  if (guarded_file.exchange(INVALID_HANDLE_VALUE) != INVALID_HANDLE_VALUE) {
    SetConsoleCtrlHandler(discard_and_end, FALSE);
  }
}
