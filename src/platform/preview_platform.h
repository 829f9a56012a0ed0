// A platform for a run that shows what it would do and does none of it: every change to the
// file system is kept as an overlay of names in memory over the real one, and every later
// question is answered as if the change had been made.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/forwarding_platform.h"

namespace vorn {

// Wraps the system's platform. Reads go to the real files, wherever the overlay has moved
// their names; nothing is ever moved, copied, created, replaced or removed on disk.
//
// - MakeDir, Move, Copy, Replace and Remove change only the overlay, and fail as the system's
//   calls fail on the tree the overlay shows: a move or copy never replaces a name that exists
//   there (kAlreadyExists), and a target below a missing folder or a file fails with kOther.
//   Permissions are not foreseen: a preview over a tree the user cannot write shows what the
//   run would try. Folders themselves are never moved (kOther).
// - Enumerate merges the overlay's names into the real listing, in the real listing's name
//   order; FileSize and OpenFile for reading of a moved file reach it in its real place. The
//   current folder may be one that exists only in the overlay.
// - OpenFile for writing (any mode but "r" or "rb") opens a stream in memory (the wrapped
//   platform's OpenMemoryWriter); the file then exists in the overlay with those bytes, and
//   WrittenBytes hands them out. LockFile on such a stream succeeds at once. On a system
//   without streams in memory, every such open fails (kOther), so nothing is written either.
// - A symbolic link is followed as the system will follow it in the tree the overlay shows: a
//   target the overlay moved away leaves the link dangling, a name another file was moved to
//   leads to that file, and a link the overlay moved leads on from its new folder. Opening for
//   reading, FileSize, IdentifyFile and the kind and size Enumerate lists for a link follow
//   it; moves, copies and removals take the link itself, as the system's do.
// - Names are compared byte for byte, as the POSIX layer does.
class PreviewPlatform : public ForwardingPlatform {
 public:
  explicit PreviewPlatform(Platform& system);
  ~PreviewPlatform() override;
  PreviewPlatform(const PreviewPlatform&) = delete;
  PreviewPlatform& operator=(const PreviewPlatform&) = delete;

  // The bytes this run wrote to the file path names now, through streams already closed
  // (for a file opened to append, only what was appended); "" when none.
  std::string WrittenBytes(const std::string& path);

  bool GetCurrentDir(std::string* path) override;
  bool SetCurrentDir(const std::string& path) override;
  bool Enumerate(const std::string& pattern, std::vector<DirEntry>* entries) override;
  bool FileSize(const std::string& path, uint32_t* size) override;
  bool IdentifyFile(const std::string& path, FileIdentity* identity) override;
  bool MakeDir(const std::string& path) override;
  bool Move(const std::string& from, const std::string& to) override;
  bool Replace(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool Copy(const std::string& from, const std::string& to) override;
  PlatformError LastError() override;
  std::FILE* OpenFile(const std::string& path, const char* mode) override;
  bool FinalPath(const std::string& path, std::string* finalPath) override;
  bool LockFile(std::FILE* file, int waitMilliseconds) override;
  // Whole files are read through OpenFile, which finds a moved file and the overlay's own; the
  // system's reads and batches would look only at the real names.
  std::unique_ptr<InputFile> OpenInput(const std::string& path, FileIdentity* identity,
                                       bool* known) override {
    return FileSystem::OpenInput(path, identity, known);
  }
  std::unique_ptr<BatchReader> OpenBatchReader(size_t /*maxFiles*/) override { return nullptr; }
  // The rest (the program's path, held folders, open streams, streams in memory, terminals,
  // processors and libraries) is the system's own.

 private:
  // What one stream wrote; the stream updates the capture, so the record never moves.
  struct Capture {
    std::unique_ptr<MemoryCapture> written;
    bool fromStart = false;  // opened with "r+": written over the old bytes from the start
  };

  // A name the overlay holds, keyed by its absolute path.
  struct Node {
    enum Kind { kFolder, kRealFile, kMemoryFile } kind = kFolder;
    // kRealFile: the file's real path and its entry as the system listed it there.
    std::string realPath;
    DirEntry entry;
    // kMemoryFile: the bytes it started from (a real file's or fixed ones), then each stream's.
    std::string baseRealPath;
    std::string baseBytes;
    std::vector<Capture*> writes;
  };

  // Where a path leads in the overlay.
  struct Found {
    enum State { kNone, kNode, kReal } state = kNone;
    Node* node = nullptr;
  };

  std::string Absolute(const std::string& path) const;
  Found Lookup(const std::string& absolute);
  // The path to hand the wrapped platform for a name the overlay leaves alone.
  std::string RealPath(const std::string& path, const std::string& absolute) const;
  // The system's path of what Lookup found when it is real (a name the overlay left alone, or a
  // real file it moved); "" for nothing, or a folder or file of the overlay's own.
  std::string RealFileOf(const Found& found, const std::string& path,
                         const std::string& absolute) const;
  // Lookup with the links on the way followed: from the last name of *key (a link there, and
  // the links in each link's text). *key becomes the name reached and *real the system's path
  // of it when it is real (see RealFileOf). kNone for a link that leads nowhere now, or one of
  // too long a chain.
  Found Follow(const std::string& path, std::string* key, std::string* real);
  // The text of the link a found name is, as the overlay holds it; false when it is no link.
  bool LinkText(const Found& found, const std::string& real, std::string* text);
  // A listed link's kind and size as Follow finds its target.
  void ListAsFollowed(const std::string& absolute, DirEntry* entry);
  // Whether a name exists (kNone when it does not); for a real one, its listed entry.
  Found FindEntry(const std::string& path, const std::string& absolute, DirEntry* entry);
  // Whether the folder a new name would go into exists; sets the error when not.
  bool ParentIsFolder(const std::string& absolute);
  // The source of a move or copy: the node, or a new one for a real file.
  bool TakeSource(const std::string& path, const std::string& absolute, Node* source);
  std::string Content(const Node& node);
  DirEntry EntryOfNode(const std::string& name, const Node& node) const;

  Platform& system_;
  std::mutex mutex_;
  std::string cwd_;
  bool cwdReal_ = true;  // the system's current folder is cwd_
  std::map<std::string, Node> nodes_;
  std::set<std::string> hidden_;  // real names the overlay has taken away
  std::vector<std::unique_ptr<Capture>> captures_;
  std::set<std::FILE*> memoryStreams_;
};

}  // namespace vorn
