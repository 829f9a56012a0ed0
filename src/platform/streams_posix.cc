// Streams on POSIX systems that no file stands behind.
#include "platform/streams_posix.h"

#include <cerrno>
#include <cstdlib>

#include "platform/last_error_posix.h"

namespace vorn {
namespace {

#ifdef __GLIBC__
// The cookie of a hooked stream.
struct StreamHook {
  std::FILE* target;
  void (*beforeWrite)(void*);
  void* context;

  static ssize_t Write(void* cookie, const char* data, size_t size) {
    auto* hook = static_cast<StreamHook*>(cookie);
    hook->beforeWrite(hook->context);
    const size_t written = std::fwrite(data, 1, size, hook->target);
    std::fflush(hook->target);
    return written == 0 && size > 0 ? -1 : static_cast<ssize_t>(written);
  }
  static int Close(void* cookie) {
    delete static_cast<StreamHook*>(cookie);
    return 0;
  }
};
#endif

// open_memstream keeps *bytes and *size up to date at every flush and at the close.
struct MemstreamCapture : MemoryCapture {
  char* bytes = nullptr;
  size_t size = 0;
  ~MemstreamCapture() override { std::free(bytes); }
  std::string Bytes() override { return bytes == nullptr ? "" : std::string(bytes, size); }
};

}  // namespace

std::FILE* OpenCookieStream(std::FILE* target, bool lineBuffered, void (*beforeWrite)(void*),
                            void* context) {
#ifdef __GLIBC__
  auto* hook = new StreamHook{target, beforeWrite, context};
  cookie_io_functions_t functions = {nullptr, &StreamHook::Write, nullptr, &StreamHook::Close};
  std::FILE* stream = fopencookie(hook, "w", functions);
  if (stream == nullptr) {
    delete hook;
    return nullptr;
  }
  std::setvbuf(stream, nullptr, lineBuffered ? _IOLBF : _IONBF, lineBuffered ? BUFSIZ : 0);
  return stream;
#else
  (void)target, (void)lineBuffered, (void)beforeWrite, (void)context;
  return nullptr;
#endif
}

std::FILE* OpenMemstreamWriter(std::unique_ptr<MemoryCapture>* capture) {
  auto memstream = std::make_unique<MemstreamCapture>();
  std::FILE* file = open_memstream(&memstream->bytes, &memstream->size);
  if (file == nullptr) {
    FailWithErrno(errno);
    return nullptr;
  }
  *capture = std::move(memstream);
  return file;
}

std::FILE* OpenFmemReader(const std::string& bytes) {
  // The stream keeps its own buffer (freed at the close); it is filled and then rewound. One
  // byte more than the bytes: a writing stream keeps room for a terminating null.
  std::FILE* file = fmemopen(nullptr, bytes.size() + 1, "w+");
  if (file == nullptr) {
    FailWithErrno(errno);
    return nullptr;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fseek(file, 0, SEEK_SET) != 0) {
    int err = errno;
    std::fclose(file);
    FailWithErrno(err);
    return nullptr;
  }
  return file;
}

}  // namespace vorn
