// What the fuzz targets that drive whole steps of a run share: a folder tree of their own (bin/
// for the program's files, coll/ for the collection, made current), a run context over it whose
// messages go nowhere, small file helpers, and the runs that hand an input to the dispatcher.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/byte_source.h"
#include "core/image_buffer.h"
#include "core/output_files.h"
#include "core/run_context.h"
#include "core/zlib_functions.h"
#include "ident/catalogue.h"
#include "platform/platform.h"
#include "walk/archive_members.h"
#include "walk/dispatch.h"

namespace vorn::fuzz {

class FuzzTree {
 public:
  FuzzTree() : platform_(MakeSystemPlatform()) {
    // In memory where the system has a tmpfs, so that the inputs never wear a disk.
    char pattern[] = "/dev/shm/vorn-fuzz-XXXXXX";
    char fallback[] = "/tmp/vorn-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) made = mkdtemp(fallback);
    sink_ = std::fopen("/dev/null", "w");
    if (made == nullptr || sink_ == nullptr) std::abort();
    root_ = made;
    if (mkdir((root_ + "/bin").c_str(), 0755) != 0 || mkdir((root_ + "/coll").c_str(), 0755) != 0 ||
        chdir((root_ + "/coll").c_str()) != 0) {
      std::abort();
    }
    static std::string removeAtExit;
    removeAtExit = "rm -rf '" + root_ + "'";
    std::atexit([] { (void)std::system(removeAtExit.c_str()); });
    if (!platform_->GetCurrentDir(&start_)) std::abort();
    program_ = start_.substr(0, start_.rfind('\\')) + "\\bin\\";
  }

  // A fresh context over the tree, the catalogue tally built, options left for the caller.
  std::unique_ptr<RunContext> NewContext() const {
    auto ctx = std::make_unique<RunContext>(*platform_, sink_, sink_, nullptr);
    ctx->startDirectory = start_;
    ctx->programDirectory = program_;
    BuildCatalogueTally(Catalogue::BuiltIn(), &ctx->tally);
    return ctx;
  }

  // Writes a file below the tree's root ("bin/VornN64.db", "coll/x.gz").
  void Write(const std::string& relative, const uint8_t* data, size_t size) const {
    std::FILE* f = std::fopen((root_ + "/" + relative).c_str(), "wb");
    if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size)) std::abort();
    std::fclose(f);
  }

  // Empties the collection folder again (the current directory stays it).
  void ClearCollection() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(root_ + "/coll")) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }

  // One image buffer from input to input, as a run has one from image to image (a fresh one of
  // megabytes each time would cost more than the rest of the work): lent to a context, allocated
  // the first time, and taken back before the context ends.
  void LendImageBuffer(RunContext& ctx) const {
    ctx.imageBuffer.TakeFrom(imageBuffer_);
    if (ctx.imageBuffer.data() == nullptr && !ctx.imageBuffer.Allocate(kInitialImageCapacity)) {
      std::abort();
    }
  }
  void TakeBackImageBuffer(RunContext& ctx) const { imageBuffer_.TakeFrom(ctx.imageBuffer); }

  // The system's zlib, bound once.
  const ZlibFunctions& Zlib() const {
    static const ZlibFunctions zlib = [this] {
      ZlibFunctions z;
      if (!BindZlib(*platform_, "libz.so.1", &z)) std::abort();
      return z;
    }();
    return zlib;
  }

  // Hands the collection's file name to the dispatcher as the walk hands it, once in a list run
  // that renames (where a checksum the catalogue knows is taken as it stands, and an archive
  // with one known image is renamed) and once in a scan run (where every image is read).
  void DispatchInListAndScanRuns(const std::string& name, size_t size) const {
    InListAndScanRuns(
        [&name, size](RunContext& ctx) { Dispatch(ctx, name, static_cast<uint32_t>(size)); });
  }

  // Hands an archive held in memory to one of the dispatcher's archive routes as if the walk had
  // found it as name, in the same two runs; the archive is never written to a file.
  using ArchiveRoute = void (*)(RunContext&, const std::string&, uint32_t, const ArchiveOpener&);
  void RouteInListAndScanRuns(ArchiveRoute route, const std::string& name, const uint8_t* data,
                              size_t size) const {
    const ArchiveOpener inMemory = [data, size](FileSourceError*) {
      return std::make_unique<MemoryByteSource>(data, size);
    };
    InListAndScanRuns(
        [&](RunContext& ctx) { route(ctx, name, static_cast<uint32_t>(size), inMemory); });
  }

  // Runs step once in a list run that renames and once in a scan run.
  void InListAndScanRuns(const std::function<void(RunContext&)>& step) const {
    for (int scan = 0; scan < 2; ++scan) {
      std::unique_ptr<RunContext> ctx = NewContext();
      ctx->zlib = Zlib();
      ctx->options.quietMode = 1;
      if (scan) {
        ctx->options.scanMode = 1;
      } else {
        ctx->options.listMode = 1;
        ctx->options.renameMode = 1;
      }
      LendImageBuffer(*ctx);
      step(*ctx);
      CloseLogs(*ctx);
      TakeBackImageBuffer(*ctx);
    }
  }

  Platform& platform() const { return *platform_; }
  // Where the runs' messages go: nowhere.
  std::FILE* sink() const { return sink_; }
  const std::string& root() const { return root_; }

 private:
  std::unique_ptr<Platform> platform_;
  mutable ImageBuffer imageBuffer_;
  std::FILE* sink_ = nullptr;
  std::string root_;
  std::string start_;
  std::string program_;
};

}  // namespace vorn::fuzz
