// The platform layer on Windows: the system's own calls, with paths passed through unchanged.
// Its parts are files of their own: moves and copies that never replace (moves_windows.h) and
// streams over temporary files (streams_windows.h). This file holds the error record, the
// current folder, the opening, listing and locking of files, and the one object that serves
// them all. Files are opened with CreateFileA, so that this layer decides what may be opened
// (regular files only, never a device or a pipe, exclusively where asked) before the handle is
// given to the C runtime as a stdio stream.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/last_error_windows.h"
#include "platform/moves_windows.h"
#include "platform/paths_windows.h"
#include "platform/platform.h"
#include "platform/streams_windows.h"

namespace vorn {
namespace {

// The last error of a failed call, kept per thread as the system keeps its own.
thread_local PlatformError lastError = PlatformError::kNone;

}  // namespace

PlatformError ErrorOf(DWORD err) {
  switch (err) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:  // CopyFileA and CreateFileA say so with 80
      return PlatformError::kAlreadyExists;
    case ERROR_ACCESS_DENIED:
      return PlatformError::kAccessDenied;
    default:
      return PlatformError::kOther;
  }
}

bool FailWithSystemError(DWORD err) {
  lastError = ErrorOf(err);
  return false;
}

bool FailWithLastError() { return FailWithSystemError(GetLastError()); }

PlatformError ThisThreadsLastError() { return lastError; }

namespace {

int CompareIgnoringCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : static_cast<unsigned char>(a[i]);
    const int y = b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

DirEntry EntryOfFindData(const WIN32_FIND_DATAA& data) {
  DirEntry entry;
  entry.name = data.cFileName;
  entry.size = SaturatedSize(uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow);
  entry.sizeKnown = true;
  entry.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.isHidden = (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  entry.isDots = entry.name == "." || entry.name == "..";
  // Symbolic links and junctions; other reparse points (a deduplicated or cloud file) are
  // ordinary files to their users.
  entry.isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                 (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
                  data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
  return entry;
}

// What a C stdio mode asks of CreateFileA and of the C runtime.
struct OpenMode {
  DWORD access = 0;
  DWORD disposition = 0;
  int flags = 0;          // for _open_osfhandle
  bool truncate = false;  // "w": emptied once the file is known to be a regular one
  bool noLinks = false;   // "n": a symbolic link or junction under the name is refused
  std::string stdioMode;  // the mode without the letters only this layer knows
};

bool ParseMode(const char* mode, OpenMode* open) {
  const bool plus = std::strchr(mode, '+') != nullptr;
  const bool exclusive = std::strchr(mode, 'x') != nullptr;
  open->noLinks = std::strchr(mode, 'n') != nullptr;
  open->flags = std::strchr(mode, 'b') != nullptr ? _O_BINARY : _O_TEXT;
  switch (mode[0]) {
    case 'r':
      open->access = GENERIC_READ | (plus ? GENERIC_WRITE : 0);
      open->disposition = OPEN_EXISTING;
      open->flags |= plus ? _O_RDWR : _O_RDONLY;
      break;
    case 'w':
      open->access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
      open->disposition = exclusive ? CREATE_NEW : OPEN_ALWAYS;
      open->truncate = !exclusive;
      open->flags |= plus ? _O_RDWR : _O_WRONLY;
      break;
    case 'a':
      open->access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
      open->disposition = OPEN_ALWAYS;
      open->flags |= (plus ? _O_RDWR : _O_WRONLY) | _O_APPEND;
      break;
    default:
      return false;
  }
  for (const char* c = mode; *c != '\0'; ++c) {
    if (*c != 'x' && *c != 'n') open->stdioMode += *c;
  }
  return true;
}

// Whether an open handle is a regular file (not a folder, device, pipe or console), and, where
// links are refused, not a link either.
bool IsPlainFile(HANDLE handle, bool noLinks) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  // Nor a file with other names (hard links): its bytes are theirs too.
  if (noLinks && ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || info.nNumberOfLinks > 1)) {
    return false;
  }
  return true;
}

// A file time (100-nanosecond ticks since 1601) as nanoseconds since 1970.
int64_t UnixNanoseconds(int64_t fileTime) { return (fileTime - 116444736000000000) * 100; }

// Strips the "\\?\" that the system puts before a final path, giving back "C:\..." or a
// "\\server\share\..." path.
std::string PlainFinalPath(const std::string& path) {
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
  if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

// Opens whatever a path names (a folder too) for its attributes only: no data is read, so even
// a device cannot make this wait. With noLinks, a link is opened as itself.
HANDLE OpenForAttributes(const std::string& path, bool noLinks) {
  return CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | (noLinks ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                     nullptr);
}

bool FinalPathOfExisting(const std::string& path, std::string* finalPath, DWORD* err) {
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *err = GetLastError();
    return false;
  }
  char buffer[MAX_PATH * 4];
  const DWORD n = GetFinalPathNameByHandleA(handle, buffer, sizeof buffer,
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  *err = GetLastError();
  CloseHandle(handle);
  if (n == 0 || n >= sizeof buffer) return false;
  *finalPath = PlainFinalPath(std::string(buffer, n));
  return true;
}

class WindowsPlatform : public Platform {
 public:
  // Files and folders.
  bool GetCurrentDir(std::string* path) override {
    char buffer[MAX_PATH * 4];
    const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    if (n == 0 || n >= sizeof buffer) return FailWithLastError();
    path->assign(buffer, n);
    return true;
  }

  bool SetCurrentDir(const std::string& path) override {
    return SetCurrentDirectoryA(path.c_str()) ? true : FailWithLastError();
  }

  std::string ProgramPath() override {
    char buffer[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (n == 0 || n >= sizeof buffer) return std::string();
    return std::string(buffer, n);
  }

  // Nothing is held. The system's file calls take whole paths, with no open folder to start
  // from, so a handle would not help to find the folder again; it would only keep the user
  // from moving or removing the folder while the run goes on.
  bool HoldFolder(const std::string& /*path*/) override { return true; }

  bool Enumerate(const std::string& pattern, std::vector<DirEntry>* entries) override {
    entries->clear();
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return FailWithLastError();
    const std::string folder = FolderOf(pattern);
    do {
      entries->push_back(EntryOfFindData(data));
      // The finder gives a link's own size; a linked file is taken at its target's.
      DirEntry& entry = entries->back();
      if (entry.isLink && !entry.isDirectory && !FileSize(folder + entry.name, &entry.size)) {
        entry.size = 0;
      }
    } while (FindNextFileA(find, &data));
    FindClose(find);
    // NTFS delivers names in order, FAT and network shares in the order of creation; sorted
    // here (case ignored) every run over the same folder goes the same way.
    std::sort(entries->begin(), entries->end(), [](const DirEntry& a, const DirEntry& b) {
      const int c = CompareIgnoringCase(a.name, b.name);
      return c != 0 ? c < 0 : a.name < b.name;
    });
    return true;
  }

  bool FileSize(const std::string& path, uint32_t* size) override {
    HANDLE handle = OpenForAttributes(path, false);
    if (handle == INVALID_HANDLE_VALUE) return FailWithLastError();
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(handle, &info);
    const DWORD err = GetLastError();
    CloseHandle(handle);
    if (!ok) return FailWithSystemError(err);
    *size = SaturatedSize(uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow);
    return true;
  }

  bool MakeDir(const std::string& path) override {
    return CreateDirectoryA(path.c_str(), nullptr) ? true : FailWithLastError();
  }

  bool Move(const std::string& from, const std::string& to) override {
    return MoveNoReplace(from, to);
  }

  bool Replace(const std::string& from, const std::string& to) override {
    // Only a regular file is replaced: a folder, a device or a link of the name stays.
    HANDLE existing = OpenForAttributes(to, true);
    if (existing != INVALID_HANDLE_VALUE) {
      const bool plain = IsPlainFile(existing, true);
      CloseHandle(existing);
      if (!plain) return FailWithSystemError(ERROR_ALREADY_EXISTS);
    }
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? true
                                                                            : FailWithLastError();
  }

  bool Remove(const std::string& path) override {
    return DeleteFileA(path.c_str()) ? true : FailWithLastError();
  }

  bool Copy(const std::string& from, const std::string& to) override {
    return CopyNoReplace(from, to);
  }

  PlatformError LastError() override { return ThisThreadsLastError(); }

  std::FILE* OpenFile(const std::string& path, const char* mode) override {
    OpenMode open;
    if (!ParseMode(mode, &open)) {
      FailWithSystemError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened at all; with
    // FILE_FLAG_OPEN_REPARSE_POINT a link is opened as itself, and then refused.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (open.noLinks ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE handle = CreateFileA(path.c_str(), open.access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, open.disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      FailWithLastError();
      return nullptr;
    }
    if (!IsPlainFile(handle, open.noLinks)) {
      CloseHandle(handle);
      FailWithSystemError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    if (open.truncate && !SetEndOfFile(handle)) {
      const DWORD err = GetLastError();
      CloseHandle(handle);
      FailWithSystemError(err);
      return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), open.flags);
    if (fd < 0) {
      CloseHandle(handle);
      FailWithSystemError(ERROR_TOO_MANY_OPEN_FILES);
      return nullptr;
    }
    std::FILE* file = _fdopen(fd, open.stdioMode.c_str());
    if (file == nullptr) {
      _close(fd);  // closes the handle too
      FailWithSystemError(ERROR_TOO_MANY_OPEN_FILES);
    }
    return file;
  }

  bool FinalPath(const std::string& path, std::string* finalPath) override {
    DWORD err = 0;
    if (FinalPathOfExisting(path, finalPath, &err)) return true;
    if (err != ERROR_FILE_NOT_FOUND) return FailWithSystemError(err);
    // A name not there yet (or a link to one that is not): the final path of its folder and the
    // name a new file would get.
    std::string folder = FolderOf(path);
    const std::string name = path.substr(folder.size());
    if (folder.empty()) {
      if (!GetCurrentDir(&folder)) return false;
    }
    std::string finalFolder;
    if (!FinalPathOfExisting(folder, &finalFolder, &err)) return FailWithSystemError(err);
    if (finalFolder.back() != '\\') finalFolder += '\\';
    *finalPath = finalFolder + name;
    return true;
  }

  bool LockFile(std::FILE* file, int waitMilliseconds) override {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE) return FailWithSystemError(ERROR_INVALID_HANDLE);
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(waitMilliseconds);
    for (;;) {
      OVERLAPPED at = {};
      if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                     MAXDWORD, &at)) {
        return true;
      }
      const DWORD err = GetLastError();
      if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) return FailWithSystemError(err);
      if (GetTickCount64() >= deadline) return FailWithSystemError(err);
      Sleep(20);
    }
  }

  bool IdentifyOpenFile(std::FILE* file, FileIdentity* identity) override {
    // Read-ahead threads call this: it leaves the last error alone. The change time (of the
    // data or the entry) is one no program sets back, as a POSIX ctime.
    const intptr_t os = _get_osfhandle(_fileno(file));
    if (os == -1) return false;
    const HANDLE handle = reinterpret_cast<HANDLE>(os);
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
      return false;
    }
    identity->device = info.dwVolumeSerialNumber;
    identity->inode = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
    identity->size = uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
    identity->modified = UnixNanoseconds(basic.LastWriteTime.QuadPart);
    identity->changed = UnixNanoseconds(basic.ChangeTime.QuadPart);
    return true;
  }

  std::FILE* OpenMemoryWriter(const char* mode, std::unique_ptr<MemoryCapture>* capture) override {
    return OpenTemporaryWriter(mode, capture);
  }
  std::FILE* OpenMemoryReader(const std::string& bytes, const char* mode) override {
    return OpenTemporaryReader(bytes, mode);
  }

  // The process's streams, processors and libraries.
  bool IsTerminal(std::FILE* stream) override {
    DWORD mode;
    const intptr_t os = _get_osfhandle(_fileno(stream));
    return os != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(os), &mode);
  }

  int UsableProcessors() override {
    // The processors this process may run on, which an affinity mask narrows.
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
      int count = 0;
      for (; process != 0; process &= process - 1)
        ++count;
      return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
  }

  // A bare library name is looked for in the program's own folder only: never in the current
  // folder (a collection could plant one there) nor along the search path, where another
  // program's copy of the same name may sit.
  void* OpenLibrary(const std::string& name) override {
    std::string path = name;
    if (name.find_first_of("\\/:") == std::string::npos) path = FolderOf(ProgramPath()) + name;
    HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) FailWithLastError();
    return reinterpret_cast<void*>(library);
  }

  void* FindSymbol(void* library, const char* name) override {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
  }

  void CloseLibrary(void* library) override { FreeLibrary(static_cast<HMODULE>(library)); }
};

}  // namespace

std::unique_ptr<Platform> MakeSystemPlatform() { return std::make_unique<WindowsPlatform>(); }

// The C runtime's text mode already takes the CR of each CR LF away (also where the pair is
// split between two reads), so a line comes back as fgets gives it.
char* ReadTextLine(char* buffer, int size, std::FILE* file) {
  return std::fgets(buffer, size, file);
}

}  // namespace vorn
