// A platform that hands every call on to another, for wrappers that change a few calls and
// leave the rest to the platform below: the preview overlay and test doubles. A wrapper that
// changes how files are opened decides about OpenInput, IdentifyFile and OpenBatchReader too:
// the platform below serves those without going through OpenFile.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vorn {

// Each override passes its arguments unchanged to the same member of next_ and returns that result
// as it is, so a subclass overrides only the calls it changes and inherits plain forwarding for
// the rest.
class ForwardingPlatform : public Platform {
 public:
  // Only a reference to the platform below is kept and nothing is owned, so that platform must
  // outlive this wrapper.
  explicit ForwardingPlatform(Platform& next) : next_(next) {}

  // Files and folders.
  bool GetCurrentDir(std::string* path) override { return next_.GetCurrentDir(path); }
  bool SetCurrentDir(const std::string& path) override { return next_.SetCurrentDir(path); }
  std::string ProgramPath() override { return next_.ProgramPath(); }
  bool HoldFolder(const std::string& path) override { return next_.HoldFolder(path); }
  bool Enumerate(const std::string& pattern, std::vector<DirEntry>* entries) override {
    return next_.Enumerate(pattern, entries);
  }
  bool FileSize(const std::string& path, uint32_t* size) override {
    return next_.FileSize(path, size);
  }
  bool MakeDir(const std::string& path) override { return next_.MakeDir(path); }
  bool Move(const std::string& from, const std::string& to) override {
    return next_.Move(from, to);
  }
  bool Replace(const std::string& from, const std::string& to) override {
    return next_.Replace(from, to);
  }
  bool Remove(const std::string& path) override { return next_.Remove(path); }
  bool Copy(const std::string& from, const std::string& to) override {
    return next_.Copy(from, to);
  }
  // This reports only what the platform below recorded, so a wrapper that fails a call itself,
  // without reaching next_, must answer LastError for that failure too.
  PlatformError LastError() override { return next_.LastError(); }
  // The stream comes straight from the platform below; this wrapper neither tracks nor closes it.
  std::FILE* OpenFile(const std::string& path, const char* mode) override {
    return next_.OpenFile(path, mode);
  }
  bool FinalPath(const std::string& path, std::string* finalPath) override {
    return next_.FinalPath(path, finalPath);
  }
  bool ReadLink(const std::string& path, std::string* target) override {
    return next_.ReadLink(path, target);
  }
  bool LockFile(std::FILE* file, int waitMilliseconds) override {
    return next_.LockFile(file, waitMilliseconds);
  }
  bool IdentifyOpenFile(std::FILE* file, FileIdentity* identity) override {
    return next_.IdentifyOpenFile(file, identity);
  }
  bool IdentifyFile(const std::string& path, FileIdentity* identity) override {
    return next_.IdentifyFile(path, identity);
  }
  // The identity and known results are filled in by the platform below, which opens the file its
  // own way rather than through OpenFile.
  std::unique_ptr<InputFile> OpenInput(const std::string& path, FileIdentity* identity,
                                       bool* known) override {
    return next_.OpenInput(path, identity, known);
  }
  // The capture is created by the platform below; as the tests show, it stays readable after its
  // stream is closed.
  std::FILE* OpenMemoryWriter(const char* mode, std::unique_ptr<MemoryCapture>* capture) override {
    return next_.OpenMemoryWriter(mode, capture);
  }
  std::FILE* OpenMemoryReader(const std::string& bytes, const char* mode) override {
    return next_.OpenMemoryReader(bytes, mode);
  }

  // The process's streams, processors and libraries.
  bool IsTerminal(std::FILE* stream) override { return next_.IsTerminal(stream); }
  int UsableProcessors() override { return next_.UsableProcessors(); }
  // The callback and its context pointer reach the platform below as they are, so each callback
  // gets back this same context.
  std::FILE* OpenHookedStream(std::FILE* target, bool lineBuffered, void (*beforeWrite)(void*),
                              void* context) override {
    return next_.OpenHookedStream(target, lineBuffered, beforeWrite, context);
  }
  std::string EnvironmentValue(const char* name) override { return next_.EnvironmentValue(name); }
  bool CanWriteFolder(const std::string& path) override { return next_.CanWriteFolder(path); }
  // Library handles are opaque pointers from next_, and FindSymbol and CloseLibrary hand them back
  // to next_, so a wrapper that overrides one of the three should override all of them.
  void* OpenLibrary(const std::string& name) override { return next_.OpenLibrary(name); }
  void* FindSymbol(void* library, const char* name) override {
    return next_.FindSymbol(library, name);
  }
  void CloseLibrary(void* library) override { next_.CloseLibrary(library); }

  // Batch reads.
  std::unique_ptr<BatchReader> OpenBatchReader(size_t maxFiles) override {
    return next_.OpenBatchReader(maxFiles);
  }

 private:
  Platform& next_;
};

}  // namespace vorn
