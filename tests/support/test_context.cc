/*
 * Builds the surroundings tests run the program in. A TestContext takes the fixed-fallback lock
 * (declared first, so it is held before the folder is first cleared and released after it is
 * cleared last), fills a temporary stream with the input, and hands a RunContext that stream with
 * the captured output and error streams; its destructor closes the log files the run left open
 * before the context goes. TempDir makes a freshly named folder and reads and writes files below
 * it. The text helpers translate between LF text and text-mode bytes, using a probe file written
 * once per process.
 */
#include "support/test_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/system.h"
#include "support/synth_image.h"
#include "support/system_support.h"

namespace vorn::testing {

// A temporary file rather than a memory stream, which not every C library has; it is binary, so
// what the code wrote comes back byte for byte.
CapturedStream::CapturedStream() { file_ = TemporaryStream(); }

CapturedStream::~CapturedStream() {
  if (file_ != nullptr) std::fclose(file_);
}

// ftell after the flush gives the length written. The stream is then read from the start and sent
// back to the end, so later writes append. If ftell fails it returns -1, which yields an empty
// string, and a short read is trimmed by the resize.
std::string CapturedStream::str() {
  std::fflush(file_);
  const long end = std::ftell(file_);
  std::string text(end > 0 ? static_cast<size_t>(end) : 0, '\0');
  std::rewind(file_);
  text.resize(std::fread(text.data(), 1, text.size(), file_));
  std::fseek(file_, 0, SEEK_END);
  return text;
}

namespace {

// Where the fallback for reports is a fixed folder (the root of drive C), what one test left
// there would be found by the next: each context starts and ends with it cleared.
void ClearFixedFallbackFolder() {
  const std::string folder = FallbackReportFolder("");
  // An empty folder name means there is no fixed folder to clear.
  if (folder.empty()) return;
  for (const char* name :
       {"N64Have.txt", "N64Miss.txt", "N64Miss-groupinfo.txt", "N64DupesG.txt", "N64DupesL.txt",
        "N64Scan.txt", "N64Log.txt", "Vorn_ZIP.txt", "Vorn_RAR.txt", "Vorn_7Z.txt"}) {
    // With the error_code form, a name that is absent or cannot be removed is skipped without
    // throwing.
    std::error_code ec;
    std::filesystem::remove(folder + name, ec);  // a file, or an empty folder left by a test
  }
}

}  // namespace

BlockedFixedFallback::BlockedFixedFallback(std::vector<std::string> names) {
  const std::string folder = FallbackReportFolder("");
  if (folder.empty()) return;
  for (const std::string& name : names) {
    // This form throws on failure. Each path is recorded so the destructor can remove it.
    std::filesystem::create_directory(folder + name);
    paths_.push_back(folder + name);
  }
}

BlockedFixedFallback::~BlockedFixedFallback() {
  for (const std::string& path : paths_) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
}

// The folder is cleared while the lock member is already held. The input is rewound so the program
// reads it from the start before the RunContext takes the streams.
TestContext::TestContext(const std::string& input) : platform_(MakeSystemPlatform()) {
  ClearFixedFallbackFolder();
  in_ = TemporaryStream();
  std::fwrite(input.data(), 1, input.size(), in_);
  std::rewind(in_);
  ctx_ = std::make_unique<RunContext>(*platform_, out_.file(), err_.file(), in_);
}

TestContext::~TestContext() {
  // The run may leave these three log streams open in the RunContext. They are closed and nulled
  // here, before the context is destroyed.
  for (std::FILE** log : {&ctx_->changeLogFile, &ctx_->scanListingFile, &ctx_->archiveErrorLog}) {
    if (*log != nullptr) std::fclose(*log);
    *log = nullptr;
  }
  // The context is destroyed before the input stream it was handed is closed.
  ctx_.reset();
  std::fclose(in_);
  ClearFixedFallbackFolder();
}

TempDir::TempDir() {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device random;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // Up to 100 random eight-character names, drawn from 36 characters, are tried; the loop stops at
  // the first folder created.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    std::string name = "vorn-test-";
    for (int i = 0; i < 8; ++i)
      name += kDigits[random() % 36];
    std::error_code ec;
    // Fails on a name that exists: the folder is this object's alone.
    if (std::filesystem::create_directory(base / name, ec)) path_ = (base / name).string();
  }
  if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
  // Forward slashes, so that the "/" joins in Native match the rest of the path.
  std::replace(path_.begin(), path_.end(), '\\', '/');
}

TempDir::~TempDir() {
  // Errors are collected and ignored throughout, so the destructor never throws. Permission is
  // restored on each folder, not through symlinks, so that remove_all can delete the entries
  // inside. The top folder is handled separately after the walk.
  std::error_code ec;
  // Give back write permission that a test took away, so that everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::windowsPath() const { return WindowsForm(path_); }

void TempDir::Write(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path p = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::Read(const std::string& relative) const { return ReadFile(Native(relative)); }

bool TempDir::Exists(const std::string& relative) const {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(Native(relative), ec));
}

void TempDir::MakeDir(const std::string& relative) const {
  std::filesystem::create_directories(std::filesystem::path(path_) / relative);
}

std::vector<std::string> TempDir::Tree() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(path_)) {
    // generic_string: slashes between components on Windows too; a backslash inside a POSIX
    // name stays.
    std::string rel = e.path().lexically_relative(path_).generic_string();
    // A symlink to a folder is listed without the trailing "/".
    if (e.is_directory() && !e.is_symlink()) rel += "/";
    names.push_back(rel);
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Whether text mode writes a line end as CR LF here, found by writing one.
bool TextModeWritesCrLf() {
  // The probe runs once, on first use, in a folder of its own.
  static const bool crlf = [] {
    TempDir dir;
    std::FILE* file = std::fopen(dir.Native("line.txt").c_str(), "w");
    if (file == nullptr) return false;
    std::fputs("\n", file);
    std::fclose(file);
    return dir.Read("line.txt") == "\r\n";
  }();
  return crlf;
}

}  // namespace

// For example, "a\r\nb\n" gives "a\nb\n" and records a failure for the last LF. A CR not followed
// by LF is kept.
std::string WithoutCrLf(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
      ADD_FAILURE() << "a line written in text mode ends with LF alone: " << bytes;
    }
    text += bytes[i];
  }
  return text;
}

std::string FromTextFile(const std::string& bytes) {
  return TextModeWritesCrLf() ? WithoutCrLf(bytes) : bytes;
}

// On a system that writes CR LF, "a\nb" becomes "a\r\nb".
std::string ToTextFile(const std::string& text) {
  if (!TextModeWritesCrLf()) return text;
  std::string bytes;
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

int KnownRow(const std::string& name) {
  const int row = CatalogueRowNamed(name);
  if (row < 0) ADD_FAILURE() << "no catalogue row named " << name;
  // Row 0 on failure, so the caller still holds a valid index.
  return row < 0 ? 0 : row;
}

std::string ReadFile(const std::string& nativePath) {
  std::ifstream in(nativePath, std::ios::binary);
  // An unreadable file and an empty one both come back as "".
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string WindowsForm(const std::string& nativePath) {
  std::string w = nativePath;
  std::replace(w.begin(), w.end(), '/', '\\');
  return w;
}

ScopedCurrentDir::ScopedCurrentDir(const std::string& nativeDir) {
  // The old directory is recorded before the change. Changing directory throws if dir cannot be
  // entered; restoring it in the destructor ignores errors.
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(nativeDir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

BoundZlib::BoundZlib() : platform_(MakeSystemPlatform()) {
  // The binding lasts as long as the object: the same platform releases it in the destructor.
  BindZlib(*platform_, VORN_ZLIB_NAME, &zlib_);
}

BoundZlib::~BoundZlib() { ReleaseZlib(*platform_, &zlib_); }

}  // namespace vorn::testing
