// The read-ahead threads: a result is used only for the file as it stands at the main thread's
// turn, and a walk with them gives what a walk without them gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "ident/catalogue.h"
#include "platform/forwarding_platform.h"
#include "support/synth_image.h"
#include "support/test_context.h"
#include "walk/dispatch.h"
#include "walk/read_ahead.h"
#include "walk/walk.h"

namespace vorn {
namespace {

using testing::ByteOrder;
using testing::ScopedCurrentDir;
using testing::TempDir;
using testing::TestContext;

constexpr uint32_t kSmall = 65536;

// Files the read-ahead trusts have not changed for a little while.
void LetFilesSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

void Rewrite(const std::string& native, const std::string& bytes) {
  std::FILE* f = std::fopen(native.c_str(), "r+b");  // the same file, its data replaced
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// How the platform under a test offers batch reads: not at all (each file opened and read on its
// own), as the system does, through a reader that opens and reads each file in turn (the same
// hand-over without the system's batches, which a ThreadSanitizer build has not), or through one
// of those that gives up after the first file of every batch and leaves the others, or one that
// reads only half of what it should, as after a read error, and leaves the rest to read.
enum class Batches { kNone, kSystem, kInTurn, kGivingUp, kCutShort };

class InTurnReader : public BatchReader {
 public:
  explicit InTurnReader(Platform& platform, bool cutShort = false)
      : platform_(platform), cutShort_(cutShort) {}
  void Read(BatchFile* files, size_t count) override {
    for (BatchFile* f = files; f < files + count; ++f) {
      bool known = false;
      std::unique_ptr<InputFile> file = platform_.OpenInput(f->path, &f->identity, &known);
      f->tried = true;
      f->opened = file != nullptr && known;
      if (!f->opened) continue;
      const size_t wanted = std::min<uint64_t>(f->capacity, f->identity.size);
      f->got = file->Read(f->into, cutShort_ ? wanted / 2 : wanted);
      if (cutShort_ || f->identity.size > f->capacity) f->rest = std::move(file);
    }
  }

 private:
  Platform& platform_;
  bool cutShort_;
};

class GivingUpReader : public BatchReader {
 public:
  explicit GivingUpReader(Platform& platform) : inTurn_(platform) {}
  void Read(BatchFile* files, size_t count) override {
    if (count > 0) inTurn_.Read(files, 1);
  }

 private:
  InTurnReader inTurn_;
};

// The system's platform, batch reads offered as asked. When readAhead is set, the main thread,
// before it opens or looks up a file, waits until the read-ahead threads have read what they
// may: every candidate is then read ahead, however the threads happen to be scheduled.
class PacedPlatform : public ForwardingPlatform {
 public:
  explicit PacedPlatform(Batches batches = Batches::kNone)
      : PacedPlatform(MakeSystemPlatform(), batches) {}
  ReadAhead* readAhead = nullptr;

  std::unique_ptr<BatchReader> OpenBatchReader(size_t maxFiles) override {
    switch (batches_) {
      case Batches::kNone:
        return nullptr;
      case Batches::kSystem:
        return real_->OpenBatchReader(maxFiles);
      case Batches::kInTurn:
        return std::make_unique<InTurnReader>(*real_);
      case Batches::kGivingUp:
        return std::make_unique<GivingUpReader>(*real_);
      case Batches::kCutShort:
        return std::make_unique<InTurnReader>(*real_, true);
    }
    return nullptr;
  }
  std::FILE* OpenFile(const std::string& path, const char* mode) override {
    WaitOnMainThread();
    return real_->OpenFile(path, mode);
  }
  std::unique_ptr<InputFile> OpenInput(const std::string& path, FileIdentity* identity,
                                       bool* known) override {
    WaitOnMainThread();
    return real_->OpenInput(path, identity, known);
  }
  bool IdentifyFile(const std::string& path, FileIdentity* identity) override {
    WaitOnMainThread();
    return real_->IdentifyFile(path, identity);
  }

 private:
  PacedPlatform(std::unique_ptr<Platform> real, Batches batches)
      : ForwardingPlatform(*real),
        real_(std::move(real)),
        main_(std::this_thread::get_id()),
        batches_(batches) {}
  void WaitOnMainThread() {
    if (readAhead != nullptr && std::this_thread::get_id() == main_) readAhead->WaitUntilIdle();
  }

  std::unique_ptr<Platform> real_;
  std::thread::id main_;
  Batches batches_;
};

const char* BatchesInWords(Batches b) {
  const char* names[] = {"one file at a time", "in the system's batches", "in batches read in turn",
                         "in batches that give up", "in batches cut short"};
  return names[static_cast<int>(b)];
}

TEST(ReadAhead, AResultIsUsedOnlyForTheFileAsItStandsAtTheMainThreadsTurn) {
  const int rowA = 10, rowB = 20, rowC = 30;
  const std::string imageC = testing::MakeCatalogueImage(rowC, {.size = kSmall});
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> change;
    int rowCountedForB;  // -1: b.z64 cannot be opened any more
  } cases[] = {
      {"unchanged", [](const TempDir&) {}, rowB},
      {"rewritten in place", [&](const TempDir& d) { Rewrite(d.Native("b.z64"), imageC); }, rowC},
      {"rewritten, modification time set back",
       [&](const TempDir& d) {
         struct stat before;
         ASSERT_EQ(stat(d.Native("b.z64").c_str(), &before), 0);
         Rewrite(d.Native("b.z64"), imageC);
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, d.Native("b.z64").c_str(), times, 0), 0);
       },
       rowC},
      {"replaced by another file",
       [&](const TempDir& d) {
         d.Write("b.tmp", imageC);
         ASSERT_EQ(std::rename(d.Native("b.tmp").c_str(), d.Native("b.z64").c_str()), 0);
       },
       rowC},
      {"renamed away, an older file moved in under its name",
       [&](const TempDir& d) {
         ASSERT_EQ(std::rename(d.Native("b.z64").c_str(), d.Native("b.away").c_str()), 0);
         ASSERT_EQ(std::rename(d.Native("c.old").c_str(), d.Native("b.z64").c_str()), 0);
       },
       rowC},
      {"removed", [](const TempDir& d) { ASSERT_EQ(std::remove(d.Native("b.z64").c_str()), 0); },
       -1},
  };
  // The main thread checks a result with the file it opens, or, as the walk does where the
  // listing gave no sizes, with what the name leads to when it looks the file up at its turn.
  for (const Batches batches : {Batches::kNone, Batches::kSystem, Batches::kInTurn})
    for (const bool lookedUp : {false, true})
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (lookedUp ? ", looked up, " : ", opened, ") +
                     BatchesInWords(batches));
        TempDir dir;
        ScopedCurrentDir cd(dir.path());
        dir.Write("a.z64", testing::MakeCatalogueImage(rowA, {.size = kSmall}));
        dir.Write("b.z64", testing::MakeCatalogueImage(rowB, {.size = kSmall}));
        dir.Write("c.old", imageC);
        LetFilesSettle();

        TestContext t;
        t->options.listMode = t->options.renameMode = 1;  // each image found counts its row
        BuildCatalogueTally(Catalogue::BuiltIn(), &t->tally);
        ASSERT_TRUE(EnsureCapacity(t.ctx(), kInitialImageCapacity));
        PacedPlatform reading(batches);
        ReadAhead readAhead(reading, 1, false);
        t->readAhead = &readAhead;
        readAhead.BeginFolder({{"a.z64", kSmall}, {"b.z64", kSmall}});
        readAhead.WaitUntilIdle();  // both read before the main thread comes to them
        c.change(dir);
        for (const char* name : {"a.z64", "b.z64"}) {
          FileIdentity identity;
          const bool known = lookedUp && t->platform.IdentifyFile(name, &identity);
          Dispatch(t.ctx(), name, kSmall, known ? &identity : nullptr);
        }
        readAhead.EndFolder();
        t->readAhead = nullptr;

        EXPECT_EQ(t->tally[rowA].sessionCount, 1);
        for (int row : {rowB, rowC})
          EXPECT_EQ(t->tally[row].sessionCount, row == c.rowCountedForB ? 1 : 0) << row;
        const bool unchanged = c.rowCountedForB == rowB;
        const bool opened = c.rowCountedForB >= 0;
        EXPECT_EQ(readAhead.counts().taken, unchanged ? 2 : 1);
        EXPECT_EQ(readAhead.counts().refused, unchanged || !opened ? 0 : 1);
        EXPECT_EQ(t.err(), opened ? "" : "Cannot open b.z64\n");
      }
}

// A scan run wants both checksums and prints the header details of 4 MiB images (read from the
// first bytes the read-ahead hands over), in every stored order and over several pieces; other
// files in the folder (odd lengths, joining candidates, gzip, a subfolder) go their own ways.
TEST(ReadAhead, AWalkWithReadAheadPrintsWhatAWalkWithoutItPrints) {
  TempDir dir;
  ScopedCurrentDir cd(dir.path());
  const ByteOrder orders[] = {ByteOrder::kBigEndian, ByteOrder::kByteSwapped,
                              ByteOrder::kWordSwapped};
  for (int i = 0; i < 9; ++i) {
    testing::ImageSpec layout;
    layout.size = i % 3 == 0 ? 4u << 20 : kSmall + 4 * static_cast<uint32_t>(i);
    layout.seed = static_cast<uint32_t>(i + 1);
    const std::string big =
        i == 4 ? testing::MakeImage(layout) : testing::MakeCatalogueImage(i, layout);
    dir.Write("img" + std::to_string(i) + ".z64", testing::ToOrder(big, orders[i % 3]));
  }
  dir.Write("odd.v64", testing::MakeCatalogueImage(40, {.size = kSmall + 1}));
  dir.Write("part.1", testing::MakeCatalogueImage(41, {.size = kSmall}));
  dir.Write("packed.z64.gz", testing::Gzip(testing::MakeCatalogueImage(42, {.size = kSmall})));
  dir.Write("sub/inner.n64", testing::MakeCatalogueImage(43, {.size = kSmall}));
  dir.Write("notes.txt", "not an image");
  LetFilesSettle();

  struct Result {
    std::string out, err, listing;
    ReadAhead::Counts counts;
  };
  auto run = [&](int workers, Batches batches) {
    PacedPlatform platform(batches);
    testing::CapturedStream out, err;
    RunContext ctx(platform, out.file(), err.file(), stdin);
    RunContext* t = &ctx;
    t->options.scanMode = t->options.scanDirs = t->options.deepScan = 1;
    t->startDirectory = dir.windowsPath();
    t->programDirectory = dir.windowsPath() + "\\";
    BuildCatalogueTally(Catalogue::BuiltIn(), &t->tally);
    BindZlib(t->platform, VORN_ZLIB_NAME, &t->zlib);
    EXPECT_TRUE(EnsureCapacity(ctx, kInitialImageCapacity));
    std::unique_ptr<ReadAhead> readAhead;
    if (workers > 0) readAhead = std::make_unique<ReadAhead>(t->platform, workers, true);
    t->readAhead = platform.readAhead = readAhead.get();
    Walk(ctx, ".");
    t->readAhead = platform.readAhead = nullptr;
    std::fclose(t->scanListingFile);
    t->scanListingFile = nullptr;
    ReleaseZlib(t->platform, &t->zlib);
    Result r{out.str(), err.str(), dir.Read("N64Scan.txt"), {}};
    if (readAhead) r.counts = readAhead->counts();
    std::remove(dir.Native("N64Scan.txt").c_str());
    return r;
  };
  const Result alone = run(0, Batches::kNone);
  EXPECT_NE(alone.listing.find("Imagename:"), std::string::npos) << "details were printed";
  for (const Batches batches :
       {Batches::kNone, Batches::kSystem, Batches::kInTurn, Batches::kGivingUp, Batches::kCutShort})
    for (int workers : {1, 3}) {
      SCOPED_TRACE(std::to_string(workers) + " workers reading " + BatchesInWords(batches));
      const Result threaded = run(workers, batches);
      EXPECT_EQ(threaded.out, alone.out);
      EXPECT_EQ(threaded.err, alone.err);
      EXPECT_EQ(threaded.listing, alone.listing);
      if (batches == Batches::kCutShort) {
        // What was read short is read again by the main thread; a single file is read whole.
        EXPECT_EQ(threaded.counts.taken + threaded.counts.refused, 10);
        EXPECT_GT(threaded.counts.refused, 0);
      } else {
        EXPECT_EQ(threaded.counts.taken, 10);  // every plain image streamed for its sums
        EXPECT_EQ(threaded.counts.refused, 0);
      }
    }
}

}  // namespace
}  // namespace vorn
