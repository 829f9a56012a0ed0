// Test support: a fresh run context whose standard streams are captured in memory, and a
// temporary folder that is removed again with everything in it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/run_context.h"
#include "platform/platform.h"
#include "support/system_support.h"

namespace vorn::testing {

// Text read back from a file written in text mode, each CR LF turned into LF where the C
// library writes line ends so (a bare LF there fails the test); unchanged elsewhere.
// Every CR LF of text written in text mode on Windows as LF; a line ending in LF alone fails the
// test.
std::string WithoutCrLf(const std::string& bytes);
std::string FromTextFile(const std::string& bytes);
// The other way: text as the C library writes it in text mode (an earlier run's log).
std::string ToTextFile(const std::string& text);

// A stdio stream that collects what is written to it.
class CapturedStream {
 public:
  CapturedStream();
  ~CapturedStream();
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;
  std::FILE* file() const { return file_; }
  std::string str();

 private:
  std::FILE* file_ = nullptr;
};

// A run context on the real platform, with captured output and error streams and a standard
// input that holds the given text.
class TestContext {
 public:
  explicit TestContext(const std::string& input = "");
  ~TestContext();
  RunContext& ctx() { return *ctx_; }
  RunContext* operator->() { return ctx_.get(); }
  std::string out() { return out_.str(); }
  std::string err() { return err_.str(); }

 private:
  FixedFallbackLock fallbackLock_;  // taken first, given back last
  std::unique_ptr<Platform> platform_;
  CapturedStream out_;
  CapturedStream err_;
  std::FILE* in_ = nullptr;
  std::unique_ptr<RunContext> ctx_;
};

// Folders under the given report names in the fixed fallback folder (see FixedFallbackLock),
// so that the reports cannot be made there either; removed again at the end. Where the fallback
// is the program's folder it does nothing: a test blocks that in a folder of its own. Use it
// within the life of a TestContext, which holds the lock.
class BlockedFixedFallback {
 public:
  explicit BlockedFixedFallback(std::vector<std::string> names);
  ~BlockedFixedFallback();
  BlockedFixedFallback(const BlockedFixedFallback&) = delete;
  BlockedFixedFallback& operator=(const BlockedFixedFallback&) = delete;

 private:
  std::vector<std::string> paths_;
};

// A new, empty folder under the system's temporary folder; removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }  // native form, no trailing slash
  std::string windowsPath() const;                   // the same with backslashes
  std::string Native(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes (or overwrites) a file below the folder, creating missing parent folders.
  void Write(const std::string& relative, const std::string& bytes) const;
  // Writes a text file as the program would have written it in text mode (see ToTextFile).
  void WriteText(const std::string& relative, const std::string& text) const {
    Write(relative, ToTextFile(text));
  }
  std::string Read(const std::string& relative) const;
  // A text file the code wrote in text mode, its line ends as this suite writes them (see
  // FromTextFile).
  std::string ReadText(const std::string& relative) const { return FromTextFile(Read(relative)); }
  bool Exists(const std::string& relative) const;
  void MakeDir(const std::string& relative) const;
  // Every file below the folder as "relative/path" (folders end with "/"), sorted.
  std::vector<std::string> Tree() const;

 private:
  std::string path_;
};

// The first catalogue row whose display name is name; a test failure (and row 0) when none is.
int KnownRow(const std::string& name);

// Reads a whole file, or returns "" when it cannot be read.
std::string ReadFile(const std::string& nativePath);
// Backslashes for slashes.
std::string WindowsForm(const std::string& nativePath);

// zlib bound by the program's name for it, for as long as this object lives.
class BoundZlib {
 public:
  BoundZlib();
  ~BoundZlib();
  BoundZlib(const BoundZlib&) = delete;
  BoundZlib& operator=(const BoundZlib&) = delete;
  const ZlibFunctions& functions() const { return zlib_; }

 private:
  std::unique_ptr<Platform> platform_;
  ZlibFunctions zlib_;
};

// Makes dir the current directory for the lifetime of this object.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& nativeDir);
  ~ScopedCurrentDir();

 private:
  std::string previous_;
};

}  // namespace vorn::testing
