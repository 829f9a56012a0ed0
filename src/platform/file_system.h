// Files and folders as the program takes them from its operating system. Paths are Windows
// paths with backslashes on both sides of this interface; an implementation turns them into its
// own form at the system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vorn {

// The error of the last failed call, in the two cases callers tell apart.
enum class PlatformError {
  kNone,
  kAlreadyExists,  // ERROR_ALREADY_EXISTS (183): the target exists
  kAccessDenied,   // ERROR_ACCESS_DENIED (5)
  kOther,
};

// Windows' own numbers for the two errors, as messages and callers know them.
inline int WindowsErrorCode(PlatformError e) {
  switch (e) {
    case PlatformError::kNone:
      return 0;
    case PlatformError::kAlreadyExists:
      return 183;
    case PlatformError::kAccessDenied:
      return 5;
    case PlatformError::kOther:
      return 31;
  }
  return 31;
}

// A file size as the program handles sizes: a file of 4 GiB or more is no image, and its size
// must not wrap round to a small one.
inline uint32_t SaturatedSize(uint64_t size) {
  return size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

struct DirEntry {
  std::string name;  // long name, no path
  // Bytes, when sizeKnown; a file of 4 GiB or more reports 0xFFFFFFFF, never a wrapped size.
  // A system that does not give sizes with the folder leaves them to FileSize.
  uint32_t size = 0;
  bool sizeKnown = false;
  bool isDirectory = false;
  bool isHidden = false;
  bool isDots = false;  // "." or ".."
  bool isLink = false;  // a symbolic link (its target's kind is reported)
};

// What tells one state of a file from another without reading it: the file itself (device and
// inode, or the system's equivalents), its size, and the times its data and its entry last
// changed, in nanoseconds since 1970 as the file system keeps them.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  // Times in nanoseconds since 1970.
  int64_t modified = 0;  // the data
  int64_t changed = 0;   // the data or the entry (POSIX ctime), which no program can set back
  bool operator==(const FileIdentity&) const = default;
};

// A file open for reading (see FileSystem::OpenInput); closed when destroyed.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to size bytes; fewer only at the end of the file or on an error.
  virtual size_t Read(void* into, size_t size) = 0;
};

// What a writing stream in memory has been given (see FileSystem::OpenMemoryWriter).
class MemoryCapture {
 public:
  virtual ~MemoryCapture() = default;
  virtual std::string Bytes() = 0;
};

// Every path handed out (the current directory, the program path, enumerated names) leads back
// to exactly the folder or file it came from, whatever characters the real names hold. The
// operations that take paths and handle no open file may be called from several threads; the
// last error is kept per thread.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The absolute current directory; it ends with a backslash only at a root.
  virtual bool GetCurrentDir(std::string* path) = 0;
  // Absolute or relative to the current directory; on failure nothing changes.
  virtual bool SetCurrentDir(const std::string& path) = 0;
  // Full path of the running program file, or "" when the system cannot tell it (never a guess).
  virtual std::string ProgramPath() = 0;
  // Holds the folder an absolute path names (a trailing backslash allowed) for as long as the
  // platform lives: the run's start folder and the program's folder. A path that starts with a
  // held folder's path leads to that folder, however long the path and wherever the folder has
  // been moved since, and however many folders the walk meets after it. A system that finds
  // every path by its text holds nothing. False when the folder cannot be found.
  virtual bool HoldFolder(const std::string& path) {
    (void)path;
    return true;
  }

  // Enumerates a pattern: a directory, a backslash and "*.*", or one file name. Fills entries
  // in the order the file system delivers them (dot entries included) and returns whether
  // anything matched.
  virtual bool Enumerate(const std::string& pattern, std::vector<DirEntry>* entries) = 0;
  // The size of the file a path names (a link followed), saturating as DirEntry::size does.
  virtual bool FileSize(const std::string& path, uint32_t* size) = 0;

  // No security settings; fails with kAlreadyExists when the directory exists.
  virtual bool MakeDir(const std::string& path) = 0;
  // A folder of the program's own files in the user's home, which only the user may enter (on
  // POSIX mode 0700); elsewhere as MakeDir.
  virtual bool MakeOwnDir(const std::string& path) { return MakeDir(path); }
  // Whether this process may create files in a folder (a hint; the write itself tells).
  virtual bool CanWriteFolder(const std::string& path) {
    (void)path;
    return true;
  }
  // Never replaces an existing target: fails with kAlreadyExists (or kAccessDenied).
  virtual bool Move(const std::string& from, const std::string& to) = 0;
  // Puts a finished file in the place of another in one step, replacing it: used only to
  // swap in a rewritten file of the program's own. Only a regular file with no other name (hard
  // link) is replaced.
  virtual bool Replace(const std::string& from, const std::string& to) = 0;
  // Removes a file of the program's own (a temporary one that could not be completed).
  virtual bool Remove(const std::string& path) = 0;
  // Fails when the target exists or cannot be written.
  virtual bool Copy(const std::string& from, const std::string& to) = 0;
  // The error of this thread's last failed call, a stream in memory's open included.
  virtual PlatformError LastError() = 0;

  // Opens a file by Windows path with a C stdio mode ("r", "rb", "w", "wb", "a", "r+b"). An "x"
  // creates the file exclusively, failing on any existing name, a symbolic link included; an
  // "n" refuses a path whose last component is a symbolic link and, opening for writing, a file
  // with other names (hard links), before anything is cut from it. Only regular files are opened,
  // and never in a way that can wait (a FIFO, a device): those fail as unopenable.
  virtual std::FILE* OpenFile(const std::string& path, const char* mode) = 0;

  // The file a path stands for, every symbolic link on the way followed, the last component
  // included. A last component that does not exist (or a link to a name that does not) comes
  // back as the name a new file would get. Fails when no folder of the way can be found.
  virtual bool FinalPath(const std::string& path, std::string* finalPath) = 0;
  // The text a symbolic link holds, in the program's path form: an absolute path as the system
  // names absolute paths, or one relative to the folder that holds the link. False when the
  // path's last component is no symbolic link, or on a system whose links are not read here.
  virtual bool ReadLink(const std::string& path, std::string* target) {
    (void)path, (void)target;
    return false;
  }
  // Takes an exclusive lock on an open file, waiting up to waitMilliseconds while another
  // process holds one; the lock ends when the file is closed. Other processes are kept out only
  // if they ask for the lock too.
  virtual bool LockFile(std::FILE* file, int waitMilliseconds) = 0;

  // The identity of an open file; false when the system cannot tell it. Called from the
  // read-ahead threads as well as the main one.
  virtual bool IdentifyOpenFile(std::FILE* file, FileIdentity* identity) {
    (void)file, (void)identity;
    return false;
  }
  // The identity of what a path leads to now, links followed as opening it follows them, with
  // no need to open it; false when the system cannot tell it (or the name leads nowhere).
  virtual bool IdentifyFile(const std::string& path, FileIdentity* identity) {
    std::FILE* file = OpenFile(path, "rb");
    if (file == nullptr) return false;
    const bool known = IdentifyOpenFile(file, identity);
    std::fclose(file);
    return known;
  }
  // A regular file open for reading whole, as OpenFile(path, "rb") opens it but with no stream
  // between (images are read in large pieces straight into their buffers), and, where identity
  // is not nullptr, the identity of the file it opened (*known false when the system cannot
  // tell it). Called from the read-ahead threads as well as the main one. Here, a stream from
  // OpenFile with its buffer turned off.
  virtual std::unique_ptr<InputFile> OpenInput(const std::string& path, FileIdentity* identity,
                                               bool* known);

  // Streams whose bytes reach no file the run can see, for a run that must leave every disk as
  // it found it. A writing stream hands its bytes to *capture: as they stand after each flush
  // and after the close, exactly as a file opened with the same mode would hold them (a text
  // mode's line ends included). The capture must outlive the stream. A reading stream reads a
  // copy of bytes, held as a file's bytes, in the given mode. A system without such streams
  // returns nullptr.
  virtual std::FILE* OpenMemoryWriter(const char* /*mode*/,
                                      std::unique_ptr<MemoryCapture>* /*capture*/) {
    return nullptr;
  }
  virtual std::FILE* OpenMemoryReader(const std::string& /*bytes*/, const char* /*mode*/) {
    return nullptr;
  }
};

// Reads one line of a text file as fgets does, the line end in the system's text form turned
// into a single line feed (a line that does not fit comes back in pieces).
char* ReadTextLine(char* buffer, int size, std::FILE* file);

}  // namespace vorn
