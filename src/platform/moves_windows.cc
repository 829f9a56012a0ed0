// Moves and copies on Windows that never replace an existing name.
#include "platform/moves_windows.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/last_error_windows.h"
#include "platform/paths_windows.h"

namespace vorn {
namespace {

// A name in the target's folder that no other run or call uses, for a file being made there
// until it is complete. It starts with a dot and has no image extension, so a walk that meets
// one left by a killed run passes over it.
std::string TemporaryBeside(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  char tag[64];
  std::snprintf(tag, sizeof tag, ".vorn-%lu-%u.part", GetCurrentProcessId(), counter++);
  return FolderOf(target) + tag;
}

}  // namespace

bool CopyNoReplace(const std::string& from, const std::string& to) {
  // The target is tested first, so an existing one is reported as such before any work.
  if (GetFileAttributesA(to.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return FailWithSystemError(ERROR_ALREADY_EXISTS);
  }
  // A temporary name left by a killed run (process numbers come round again) is no clash: the
  // next count is tried. The copy keeps the original's times and attributes, as a move does,
  // and reaches the disk before it takes its name.
  std::string temporary;
  for (int tries = 0;; ++tries) {
    temporary = TemporaryBeside(to);
    if (CopyFileA(from.c_str(), temporary.c_str(), /*bFailIfExists=*/TRUE)) break;
    const DWORD err = GetLastError();
    // The temporary name was free (or the copy would have failed at once), so what stands
    // under it now is a part-copy of this call's own.
    if (ErrorOf(err) != PlatformError::kAlreadyExists) {
      DeleteFileA(temporary.c_str());
      return FailWithSystemError(err);
    }
    if (tries == 1000) return FailWithSystemError(err);
  }
  HANDLE copy = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (copy != INVALID_HANDLE_VALUE) {
    FlushFileBuffers(copy);
    CloseHandle(copy);
  }
  if (!MoveFileExA(temporary.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD err = GetLastError();
    DeleteFileA(temporary.c_str());
    return FailWithSystemError(err);
  }
  return true;
}

bool MoveNoReplace(const std::string& from, const std::string& to) {
  // MoveFileExA without flags is MoveFileA without its copy across volumes: it never
  // replaces (an existing target fails with ERROR_ALREADY_EXISTS) and only renames.
  if (MoveFileExA(from.c_str(), to.c_str(), 0)) return true;
  const DWORD err = GetLastError();
  if (err != ERROR_NOT_SAME_DEVICE) return FailWithSystemError(err);
  // Another volume: MoveFileA would copy straight under the target's name, where a run
  // stopped half-way leaves a short file. A complete copy takes the name instead, and only
  // then does the original go.
  if (!CopyNoReplace(from, to)) return false;
  if (!DeleteFileA(from.c_str())) {
    const DWORD deleteErr = GetLastError();
    DeleteFileA(to.c_str());
    return FailWithSystemError(deleteErr);
  }
  return true;
}

}  // namespace vorn
