// What every file system shares: reading a file through a stdio stream where a system has
// nothing better.
#include "platform/file_system.h"

namespace vorn {
namespace {

class StreamInput : public InputFile {
 public:
  explicit StreamInput(std::FILE* file) : file_(file) {
    // Pieces go straight from the system into the caller's buffer.
    std::setvbuf(file_, nullptr, _IONBF, 0);
  }
  ~StreamInput() override { std::fclose(file_); }
  size_t Read(void* into, size_t size) override { return std::fread(into, 1, size, file_); }

 private:
  std::FILE* file_;
};

}  // namespace

std::unique_ptr<InputFile> FileSystem::OpenInput(const std::string& path, FileIdentity* identity,
                                                 bool* known) {
  std::FILE* file = OpenFile(path, "rb");
  *known = file != nullptr && identity != nullptr && IdentifyOpenFile(file, identity);
  if (file == nullptr) return nullptr;
  return std::make_unique<StreamInput>(file);
}

}  // namespace vorn
