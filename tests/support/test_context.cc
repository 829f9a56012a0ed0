#include "support/test_context.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vorn::testing {

CapturedStream::CapturedStream() { file_ = open_memstream(&buffer_, &size_); }

CapturedStream::~CapturedStream() {
  if (file_ != nullptr) std::fclose(file_);
  std::free(buffer_);
}

std::string CapturedStream::str() {
  std::fflush(file_);
  return std::string(buffer_ == nullptr ? "" : buffer_, size_);
}

TestContext::TestContext(const std::string& input) : platform_(MakeSystemPlatform()) {
  in_ = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in_);
  std::rewind(in_);
  ctx_ = std::make_unique<RunContext>(*platform_, out_.file(), err_.file(), in_);
}

TestContext::~TestContext() {
  for (std::FILE** log : {&ctx_->changeLogFile, &ctx_->scanListingFile, &ctx_->archiveErrorLog}) {
    if (*log != nullptr) std::fclose(*log);
    *log = nullptr;
  }
  ctx_.reset();
  std::fclose(in_);
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
  std::vector<char> buffer(tmpl.begin(), tmpl.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Give back write permission that a test took away, so that everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
  }
  chmod(path_.c_str(), 0755);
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
  struct stat st;
  return lstat(Native(relative).c_str(), &st) == 0;
}

void TempDir::MakeDir(const std::string& relative) const {
  std::filesystem::create_directories(std::filesystem::path(path_) / relative);
}

std::vector<std::string> TempDir::Tree() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(path_)) {
    std::string rel = e.path().lexically_relative(path_).string();
    if (e.is_directory() && !e.is_symlink()) rel += "/";
    names.push_back(rel);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& nativePath) {
  std::ifstream in(nativePath, std::ios::binary);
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
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(nativeDir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

}  // namespace vorn::testing
