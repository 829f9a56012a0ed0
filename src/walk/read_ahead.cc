// The read-ahead threads and the hand-over of their results to the main thread.
#include "walk/read_ahead.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "ident/identify.h"
#include "walk/dispatch.h"

namespace vorn {
namespace {

// File systems stamp a change with a clock that moves in ticks (a few milliseconds on Linux).
// A file changed within a tick before a read could be changed again after it, in the same
// tick, with no time of its own to show it; so a result is only used for a file whose last
// change lies at least this long before its read began. Collections are seldom that fresh.
constexpr int64_t kSettledNanoseconds = 20'000'000;

int64_t WallClockNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ReadAhead::ReadAhead(Platform& platform, int workers, bool bothOrders)
    : platform_(platform),
      bothOrders_(bothOrders),
      workers_(static_cast<size_t>(std::max(workers, 1))),
      window_(2 * workers_ + 2) {
  for (int i = 0; i < std::max(workers, 1); ++i)
    threads_.emplace_back(&ReadAhead::WorkerLoop, this);
}

ReadAhead::~ReadAhead() {
  EndFolder();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workAvailable_.notify_all();
  for (std::thread& t : threads_)
    t.join();
}

void ReadAhead::BeginFolder(std::vector<ReadAheadCandidate> candidates) {
  EndFolder();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.clear();
    jobs_.resize(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i)
      jobs_[i].candidate = std::move(candidates[i]);
    turn_ = next_ = 0;
  }
  workAvailable_.notify_all();
}

void ReadAhead::EndFolder() {
  std::unique_lock<std::mutex> lock(mutex_);
  DropWaiting();
  jobFinished_.wait(lock, [this] { return running_ == 0; });
  jobs_.clear();
  turn_ = next_ = 0;
}

void ReadAhead::DropWaiting() {
  for (size_t j = next_; j < jobs_.size(); ++j)
    jobs_[j].state = State::kDropped;
  next_ = jobs_.size();
}

int ReadAhead::ClaimNext() {
  if (stopping_ || next_ >= jobs_.size() || next_ >= turn_ + window_) return -1;
  const size_t j = next_++;
  jobs_[j].state = State::kRunning;
  ++running_;
  return static_cast<int>(j);
}

void ReadAhead::Finish(int index, Result result) {
  Job& job = jobs_[static_cast<size_t>(index)];
  job.readWhole = result.readWhole;
  job.size = result.size;
  job.identity = result.identity;
  job.sums = result.sums;
  job.head = std::move(result.head);
  job.state = State::kDone;
  --running_;
  jobFinished_.notify_all();
}

ReadAhead::Reader ReadAhead::MakeReader() {
  Reader own;
  own.piece.reset(new uint8_t[kPlainReadPiece]);
  // A batch reader serves the thread that made it.
  own.batchReader = platform_.OpenBatchReader(kReadAheadBatch);
  if (own.batchReader != nullptr) own.slots.reset(new uint8_t[kReadAheadBatch * kReadAheadSlot]);
  return own;
}

bool ReadAhead::ReadNext(std::unique_lock<std::mutex>& lock, Reader& own) {
  own.claimed.clear();
  for (int j; own.claimed.size() < own.batch && (j = ClaimNext()) >= 0;)
    own.claimed.push_back(j);
  if (own.claimed.empty()) return false;
  own.candidates.clear();
  for (int j : own.claimed)
    own.candidates.push_back(jobs_[static_cast<size_t>(j)].candidate);
  lock.unlock();
  const size_t count = own.claimed.size();
  const int64_t started = WallClockNanoseconds();
  // A single file, a large image most likely, is read the ordinary way.
  const bool batched = own.batchReader != nullptr && count > 1;
  if (batched) {
    for (size_t i = 0; i < count; ++i) {
      own.files[i] = BatchFile();
      own.files[i].path = own.candidates[i].name;
      own.files[i].into = own.slots.get() + i * kReadAheadSlot;
      own.files[i].capacity = kReadAheadSlot;
    }
    own.batchReader->Read(own.files.data(), count);
  }
  // Each file is handed over as soon as it is checksummed: the main thread may be waiting for
  // the first.
  bool allFitted = true;
  for (size_t i = 0; i < count; ++i) {
    Result result;
    BatchFile* f = batched ? &own.files[i] : nullptr;
    if (f == nullptr || !f->tried) {
      result = Read(own.candidates[i], own.piece.get());
    } else if (f->opened) {
      result = Checksum(own.candidates[i], started, f->identity, true, f->rest.get(), f->into,
                        f->got, f->capacity, own.piece.get());
      f->rest.reset();
    }
    allFitted = allFitted && result.size <= kReadAheadSlot;
    lock.lock();
    Finish(own.claimed[i], std::move(result));
    if (i + 1 < count) lock.unlock();
  }
  own.batch =
      own.batchReader != nullptr && allFitted ? std::min(2 * own.batch, kReadAheadBatch) : 1;
  return true;
}

void ReadAhead::WorkerLoop() {
  Reader own = MakeReader();
  std::unique_lock<std::mutex> lock(mutex_);
  // Where files are read in batches, room past the main thread's turn for two batches of each
  // thread's: a worker that finds less waits for the main thread, one file at a time.
  if (own.batchReader != nullptr) window_ = std::max(window_, (workers_ + 1) * 2 * kReadAheadBatch);
  for (;;) {
    if (stopping_) return;
    if (!ReadNext(lock, own)) workAvailable_.wait(lock);
  }
}

ReadAhead::Result ReadAhead::Read(const ReadAheadCandidate& candidate, uint8_t* piece) {
  const int64_t started = WallClockNanoseconds();
  FileIdentity before;
  bool known = false;
  const std::unique_ptr<InputFile> file = platform_.OpenInput(candidate.name, &before, &known);
  if (file == nullptr) return Result();
  return Checksum(candidate, started, before, known, file.get(), nullptr, 0, 0, piece);
}

// The same reading as the main thread's own (pieces checksummed while in the cache, bytes the
// file no longer holds counted as zeros), keeping the first bytes. The file's identity is taken
// when it is opened: a file written to during or after the read has new times by the time the
// main thread opens it, so its result is not used; nor is that of a file changed just before
// the read (see kSettledNanoseconds), whose next change might not show in its times.
ReadAhead::Result ReadAhead::Checksum(const ReadAheadCandidate& candidate, int64_t started,
                                      const FileIdentity& before, bool known, InputFile* file,
                                      uint8_t* first, size_t firstLength, size_t firstRoom,
                                      uint8_t* piece) {
  Result result;
  // Sizes saturate as the walk's do; only the sizes the plain-file route streams are read.
  result.size = candidate.sizeKnown ? candidate.size : SaturatedSize(before.size);
  if (!known || result.size % 2 != 0 || result.size < kMinImageSize ||
      result.size > kMaxImageSize) {
    return result;
  }
  result.head.reset(new uint8_t[kImageHeadBytes]);
  ImageChecksummer checksummer(bothOrders_);
  bool cut = false;  // a read ended before the end the file had when it was opened
  for (size_t got = 0; got < result.size;) {
    uint8_t* at = piece;
    size_t length, n;
    if (got == 0 && first != nullptr) {
      at = first;
      length = std::min<size_t>(firstRoom, result.size);
      n = std::min(firstLength, length);
    } else {
      length = std::min<size_t>(kPlainReadPiece, result.size - got);
      n = file != nullptr ? file->Read(piece, length) : 0;
    }
    if (n < length) {
      std::memset(at + n, 0, length - n);
      cut = cut || got + n < before.size;
    }
    checksummer.Feed(at, length, got == 0 ? kImageHeadBytes : 0);
    if (got == 0) std::memcpy(result.head.get(), at, std::min(length, kImageHeadBytes));
    got += length;
  }
  // Bytes a read error or a shrinking file left out are zeros here, and the main thread reads the
  // file again rather than take them.
  result.readWhole =
      !cut && std::max(before.modified, before.changed) <= started - kSettledNanoseconds;
  result.identity = before;
  result.sums = checksummer.sums();
  return result;
}

bool ReadAhead::Take(const std::string& name, uint32_t size, const FileIdentity& now,
                     ImageChecksums* sums, uint8_t* head) {
  std::unique_lock<std::mutex> lock(mutex_);
  size_t k = turn_;
  while (k < jobs_.size() && jobs_[k].candidate.name != name)
    ++k;
  if (k == jobs_.size()) return false;
  // Candidates the main thread passed by are given up; the window moves on.
  for (size_t j = turn_; j < k; ++j) {
    if (jobs_[j].state == State::kWaiting) jobs_[j].state = State::kDropped;
    if (jobs_[j].state == State::kDone) jobs_[j].head.reset();
  }
  turn_ = k + 1;
  next_ = std::max(next_, turn_);
  workAvailable_.notify_all();

  Job& job = jobs_[k];
  if (job.state == State::kWaiting || job.state == State::kDropped) {
    job.state = State::kDropped;
    ++counts_.doneByMain;
    return false;
  }
  // A read in progress: rather than wait idle, read a later candidate meanwhile.
  while (job.state == State::kRunning) {
    if (!mainReader_) {
      // Made by the thread that uses it (a batch reader serves one thread).
      lock.unlock();
      mainReader_ = std::make_unique<Reader>(MakeReader());
      lock.lock();
      continue;
    }
    if (!ReadNext(lock, *mainReader_)) jobFinished_.wait(lock);
  }
  // Done: no other thread touches the job again.
  const bool same = job.readWhole && job.size == size && head != nullptr && now == job.identity;
  lock.unlock();
  if (same) {
    *sums = job.sums;
    std::memcpy(head, job.head.get(), kImageHeadBytes);
  }
  job.head.reset();
  lock.lock();
  ++(same ? counts_.taken : counts_.refused);
  return same;
}

ReadAhead::Counts ReadAhead::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

void ReadAhead::WaitUntilIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  jobFinished_.wait(lock, [this] {
    return running_ == 0 && (next_ >= jobs_.size() || next_ >= turn_ + window_);
  });
}

}  // namespace vorn
