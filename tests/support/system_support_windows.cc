// Test support on Windows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <atomic>

#include "support/system_support.h"

namespace vorn::testing {

// The C runtime's tmpfile picks a free name and opens it in two steps, and two processes can be
// handed the same name in between; here a name of this process's own is created exclusively,
// and the system deletes the file when it is closed.
std::FILE* TemporaryStream() {
  static std::atomic<unsigned> counter{0};
  char folder[MAX_PATH];
  const DWORD n = GetTempPathA(sizeof folder, folder);
  if (n > 0 && n < sizeof folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      char name[MAX_PATH + 64];
      std::snprintf(name, sizeof name, "%svorn-stream-%lu-%u.tmp", folder, GetCurrentProcessId(),
                    counter++);
      HANDLE handle =
          CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_EXISTS) continue;
        break;
      }
      const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
      if (fd < 0) {
        CloseHandle(handle);
        break;
      }
      if (std::FILE* file = _fdopen(fd, "w+b")) return file;
      _close(fd);
      break;
    }
  }
  ADD_FAILURE() << "cannot make a temporary file";
  return nullptr;
}

// A mutex known by name to every process of the session (Wine's too).
FixedFallbackLock::FixedFallbackLock() {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "vorn-tests-fixed-fallback-folder");
  if (mutex == nullptr) {
    ADD_FAILURE() << "cannot make the fallback folder's lock";
    return;
  }
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    ADD_FAILURE() << "cannot take the fallback folder's lock";
    return;
  }
  handle_ = mutex;
}

FixedFallbackLock::~FixedFallbackLock() {
  if (handle_ == nullptr) return;
  ReleaseMutex(static_cast<HANDLE>(handle_));
  CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace vorn::testing
