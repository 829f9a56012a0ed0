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
      window_(2 * static_cast<size_t>(std::max(workers, 1)) + 2),
      mainPiece_(new uint8_t[kPlainReadPiece]) {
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

void ReadAhead::WorkerLoop() {
  std::unique_ptr<uint8_t[]> piece(new uint8_t[kPlainReadPiece]);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopping_) return;
    const int j = ClaimNext();
    if (j < 0) {
      workAvailable_.wait(lock);
      continue;
    }
    const ReadAheadCandidate candidate = jobs_[static_cast<size_t>(j)].candidate;
    lock.unlock();
    Result result = Read(candidate, piece.get());
    lock.lock();
    Finish(j, std::move(result));
  }
}

// The same reading as the main thread's own (pieces checksummed while in the cache, bytes the
// file no longer holds counted as zeros), keeping the first bytes. The file's identity is taken
// when it is opened: a file written to during or after the read has new times by the time the
// main thread opens it, so its result is not used; nor is that of a file changed just before
// the read (see kSettledNanoseconds), whose next change might not show in its times.
ReadAhead::Result ReadAhead::Read(const ReadAheadCandidate& candidate, uint8_t* piece) {
  Result result;
  const int64_t started = WallClockNanoseconds();
  FileIdentity before;
  bool known = false;
  const std::unique_ptr<InputFile> file = platform_.OpenInput(candidate.name, &before, &known);
  if (file == nullptr) return result;
  // Sizes saturate as the walk's do; only the sizes the plain-file route streams are read.
  result.size = candidate.sizeKnown ? candidate.size : SaturatedSize(before.size);
  if (!known || result.size % 2 != 0 || result.size < kMinImageSize ||
      result.size > kMaxImageSize) {
    return result;
  }
  result.head.reset(new uint8_t[kImageHeadBytes]);
  ImageChecksummer checksummer(bothOrders_);
  for (size_t got = 0; got < result.size;) {
    const size_t length = std::min<size_t>(kPlainReadPiece, result.size - got);
    const size_t n = file->Read(piece, length);
    if (n < length) std::memset(piece + n, 0, length - n);
    checksummer.Feed(piece, length, got == 0 ? kImageHeadBytes : 0);
    if (got == 0) std::memcpy(result.head.get(), piece, std::min(length, kImageHeadBytes));
    got += length;
  }
  result.readWhole = std::max(before.modified, before.changed) <= started - kSettledNanoseconds;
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
    const int j = ClaimNext();
    if (j < 0) {
      jobFinished_.wait(lock);
      continue;
    }
    const ReadAheadCandidate candidate = jobs_[static_cast<size_t>(j)].candidate;
    lock.unlock();
    Result result = Read(candidate, mainPiece_.get());
    lock.lock();
    Finish(j, std::move(result));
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
