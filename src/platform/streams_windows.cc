// Streams on Windows whose bytes reach no file the run can see, over temporary files.
#include "platform/streams_windows.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/last_error_windows.h"

namespace vorn {
namespace {

// Windows has no streams in memory; the nearest is a file of the system's temporary folder
// made with FILE_ATTRIBUTE_TEMPORARY, which the system keeps in memory where it can, and
// FILE_FLAG_DELETE_ON_CLOSE, which removes it once its last handle is closed. The name is this
// process's own and created exclusively. With `reader`, a second handle reads it meanwhile.
HANDLE CreateDeleteOnCloseFile(HANDLE* reader) {
  static std::atomic<unsigned> counter{0};
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[MAX_PATH + 64];
    std::snprintf(name, sizeof name, "%svorn-%lu-%u.tmp", folder, GetCurrentProcessId(), counter++);
    HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, share, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return INVALID_HANDLE_VALUE;
    }
    if (reader != nullptr) {
      *reader = CreateFileA(name, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
      if (*reader == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        CloseHandle(file);
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
      }
    }
    return file;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// A stdio stream over a handle, in the text or binary mode of `mode`; closes the handle when no
// stream can be made.
std::FILE* StreamOfHandle(HANDLE handle, const char* mode, bool writing) {
  const bool binary = std::strchr(mode, 'b') != nullptr;
  const int fd =
      _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                      (writing ? _O_WRONLY : _O_RDONLY) | (binary ? _O_BINARY : _O_TEXT));
  if (fd < 0) {
    CloseHandle(handle);
    FailWithSystemError(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, writing ? (binary ? "wb" : "w") : (binary ? "rb" : "r"));
  if (file == nullptr) {
    _close(fd);  // closes the handle too
    FailWithSystemError(ERROR_TOO_MANY_OPEN_FILES);
  }
  return file;
}

// What a writing stream over a temporary file holds, read through the second handle at given
// offsets, so that the writer's own position never moves. The file lives until both are closed.
class TemporaryFileCapture : public MemoryCapture {
 public:
  explicit TemporaryFileCapture(HANDLE reader) : reader_(reader) {}
  ~TemporaryFileCapture() override { CloseHandle(reader_); }
  std::string Bytes() override {
    std::string bytes;
    char buffer[65536];
    for (;;) {
      OVERLAPPED at = {};
      at.Offset = static_cast<DWORD>(bytes.size());
      at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(bytes.size()) >> 32);
      DWORD got = 0;
      if (!ReadFile(reader_, buffer, sizeof buffer, &got, &at) || got == 0) break;
      bytes.append(buffer, got);
    }
    return bytes;
  }

 private:
  HANDLE reader_;
};

}  // namespace

std::FILE* OpenTemporaryWriter(const char* mode, std::unique_ptr<MemoryCapture>* capture) {
  HANDLE reader = INVALID_HANDLE_VALUE;
  HANDLE file = CreateDeleteOnCloseFile(&reader);
  if (file == INVALID_HANDLE_VALUE) {
    FailWithLastError();
    return nullptr;
  }
  auto temporary = std::make_unique<TemporaryFileCapture>(reader);
  std::FILE* stream = StreamOfHandle(file, mode, true);
  if (stream != nullptr) *capture = std::move(temporary);
  return stream;
}

std::FILE* OpenTemporaryReader(const std::string& bytes, const char* mode) {
  HANDLE file = CreateDeleteOnCloseFile(nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    FailWithLastError();
    return nullptr;
  }
  for (size_t done = 0; done < bytes.size();) {
    const DWORD part = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(file, bytes.data() + done, part, &put, nullptr) || put == 0) {
      const DWORD err = GetLastError();
      CloseHandle(file);
      FailWithSystemError(err);
      return nullptr;
    }
    done += put;
  }
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    const DWORD err = GetLastError();
    CloseHandle(file);
    FailWithSystemError(err);
    return nullptr;
  }
  return StreamOfHandle(file, mode, false);
}

}  // namespace vorn
