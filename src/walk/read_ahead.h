// Reading and checksumming plain images ahead of the walk, on the processors the main thread
// leaves idle.
//
// The walk lists a whole folder before it handles its files. While the main thread handles one
// file, worker threads read and checksum the next plain candidates of that folder, each into a
// read buffer of its own, and keep only what recognition wants of an image: its checksums, its
// first bytes and the identity of the file they were read from. The main thread still handles
// every file, in the same order, and still opens it; it takes a worker's result only when the
// file it opened is the very one that was read (same device, inode, size and modification
// time), and otherwise reads the file itself. Nothing here prints, renames or writes.
//
// Memory stays bounded: each thread that reads has one read piece and, where files are read in
// batches, one batch's slots; a result keeps only the checksums and the first bytes of its image,
// and no thread starts a file further past the main thread's turn than a few files (two batches
// a thread, with batches).
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/current_image.h"
#include "platform/platform.h"

namespace vorn {

// The most workers a run starts, however many processors it has: two threads reading already
// outrun the page cache's copy on most machines.
inline constexpr int kMaxReadAheadWorkers = 3;

// Where the system can open and read several files in one go (see Platform::OpenBatchReader), a
// worker reads up to this many candidates together, the first kReadAheadSlot bytes of each into
// a slot of its own; a larger file's rest then follows piece by piece.
inline constexpr size_t kReadAheadBatch = 8;
inline constexpr size_t kReadAheadSlot = 128 * 1024;

// A file the main thread will hand to the plain-file route, by its bare name and listed size.
// A size the listing did not give is taken from the open file, and a file whose size the
// plain-file route would not read for its checksums alone is then left to the main thread.
struct ReadAheadCandidate {
  std::string name;
  uint32_t size = 0;
  bool sizeKnown = true;
};

class ReadAhead {
 public:
  // Starts `workers` threads (at least one). bothOrders: the run wants both checksums (see
  // ChecksumsBothOrders), and the first bytes in the order recognition leaves them.
  ReadAhead(Platform& platform, int workers, bool bothOrders);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The candidates of the folder now current, in the order the main thread will come to them.
  // Ends the work on any earlier folder first.
  void BeginFolder(std::vector<ReadAheadCandidate> candidates);
  // Drops what was not started and waits for what was: call it before the current directory
  // changes, since workers open files by their bare names.
  void EndFolder();

  // The main thread, at its turn for a candidate, with the identity of the file as it stands:
  // as the main thread opened it, or as it looked it up under its name at this turn without
  // opening it. When a worker read this very file, fills sums and the first kImageHeadBytes of
  // head and returns true. Otherwise (head nullptr: the file's identity could not be told)
  // returns false, and the caller reads the file itself. Waits for a read in progress (helping
  // with later candidates meanwhile). Candidates before this one are dropped, so the workers
  // move on.
  bool Take(const std::string& name, uint32_t size, const FileIdentity& now, ImageChecksums* sums,
            uint8_t* head);

  // What became of the candidates so far, for tests and measurements.
  struct Counts {
    int taken = 0;       // results the main thread used
    int refused = 0;     // results read from another state of the file than the one opened
    int doneByMain = 0;  // candidates the main thread came to before any worker
  };
  Counts counts() const;
  // Waits until every candidate that the workers may start has been read; for tests.
  void WaitUntilIdle();

 private:
  enum class State { kWaiting, kRunning, kDone, kDropped };
  struct Job {
    ReadAheadCandidate candidate;
    State state = State::kWaiting;
    bool readWhole = false;  // opened and read, a file that had settled
    uint32_t size = 0;       // the size read, as the walk gives it
    FileIdentity identity;
    ImageChecksums sums;
    std::unique_ptr<uint8_t[]> head;
  };
  struct Result {
    bool readWhole = false;
    uint32_t size = 0;
    FileIdentity identity;
    ImageChecksums sums;
    std::unique_ptr<uint8_t[]> head;
  };

  // A thread's means of reading: its read piece and, where the system reads files in batches,
  // its batch reader, the batch's slots and the batch size it has come to.
  struct Reader {
    std::unique_ptr<uint8_t[]> piece;
    std::unique_ptr<BatchReader> batchReader;
    std::unique_ptr<uint8_t[]> slots;
    size_t batch = 2;  // doubles while files fit their slots, and is back to one when one did not
    std::vector<int> claimed;
    std::vector<ReadAheadCandidate> candidates;
    std::array<BatchFile, kReadAheadBatch> files;
  };
  Reader MakeReader();
  // Claims the next jobs (one, or a batch), reads them without the lock and finishes them;
  // false when there was none to claim. Called with the lock held, which it keeps.
  bool ReadNext(std::unique_lock<std::mutex>& lock, Reader& own);

  void WorkerLoop();
  // The next job a worker may start, claimed; -1 when there is none. Called with mutex_ held.
  int ClaimNext();
  // Reads and checksums one candidate, without the lock.
  Result Read(const ReadAheadCandidate& candidate, uint8_t* piece);
  // Checksums a file opened at `started`: its first firstLength bytes already in first (room
  // for firstRoom), when first is not nullptr, then whatever file gives.
  Result Checksum(const ReadAheadCandidate& candidate, int64_t started, const FileIdentity& before,
                  bool known, InputFile* file, uint8_t* first, size_t firstLength, size_t firstRoom,
                  uint8_t* piece);
  void Finish(int index, Result result);  // with mutex_ held
  void DropWaiting();                     // with mutex_ held

  Platform& platform_;
  const bool bothOrders_;
  const size_t workers_;
  size_t window_;  // how far past the main thread's turn a job may be started; with mutex_

  mutable std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable jobFinished_;
  std::vector<Job> jobs_;
  size_t turn_ = 0;  // the first job the main thread has not come to yet
  size_t next_ = 0;  // the first job no thread has claimed
  int running_ = 0;  // jobs being read
  bool stopping_ = false;
  Counts counts_;

  std::unique_ptr<Reader> mainReader_;  // the main thread's, once it has helped
  std::vector<std::thread> threads_;
};

}  // namespace vorn
