// The submission ring for batches of small files. A batch takes three io_uring_enter calls,
// each waiting for all it submitted: the opens, then the reads, then the closes; between the
// first two each open file gets one fstat, as every open of the platform does.
#include "platform/file_ring_posix.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/regular_file_posix.h"

// ThreadSanitizer sees no descriptor the kernel opens for the ring, and takes a number used
// again by the next batch's files for a race on the first: its builds read the ordinary way.
#if defined(__SANITIZE_THREAD__)
#define VORN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VORN_THREAD_SANITIZER 1
#endif
#endif

#if defined(__linux__) && __has_include(<linux/io_uring.h>) && !defined(VORN_THREAD_SANITIZER)
#include <linux/io_uring.h>
// The open, read and close operations and the probe that tells them came with Linux 5.6.
#ifdef IO_URING_OP_SUPPORTED
#include <sys/mman.h>
#include <sys/syscall.h>
#define VORN_HAVE_FILE_RING 1
#endif
#endif

namespace vorn {

#ifdef VORN_HAVE_FILE_RING
namespace {

// Every file is opened as the platform opens a file for reading.
constexpr int kOpenFlags = O_RDONLY | kNoWaitOpenFlags;
constexpr int kMaxRetries = 1000;

class LinuxFileRing : public FileRing {
 public:
  ~LinuxFileRing() override {
    if (sqes_ != nullptr) munmap(sqes_, sqesBytes_);
    if (cqRing_ != nullptr && cqRing_ != sqRing_) munmap(cqRing_, cqBytes_);
    if (sqRing_ != nullptr) munmap(sqRing_, sqBytes_);
    if (ring_ >= 0) close(ring_);
  }

  // Sets the ring up; false when the system refuses it or lacks an operation a batch needs.
  bool Setup(unsigned entries) {
    io_uring_params params{};
    // One thread submits and reaps, so the kernel may run completions only when it waits.
#if defined(IORING_SETUP_SINGLE_ISSUER) && defined(IORING_SETUP_DEFER_TASKRUN)
    params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
#endif
    ring_ = static_cast<int>(syscall(__NR_io_uring_setup, entries, &params));
    if (ring_ < 0 && errno == EINVAL && params.flags != 0) {  // a kernel before 6.1
      params = io_uring_params{};
      ring_ = static_cast<int>(syscall(__NR_io_uring_setup, entries, &params));
    }
    if (ring_ < 0 || !Supports({IORING_OP_OPENAT, IORING_OP_READ, IORING_OP_CLOSE})) return false;

    sqBytes_ = params.sq_off.array + params.sq_entries * sizeof(unsigned);
    cqBytes_ = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    const bool single = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
    if (single) sqBytes_ = cqBytes_ = std::max(sqBytes_, cqBytes_);
    sqRing_ = Map(sqBytes_, IORING_OFF_SQ_RING);
    if (sqRing_ == nullptr) return false;
    cqRing_ = single ? sqRing_ : Map(cqBytes_, IORING_OFF_CQ_RING);
    if (cqRing_ == nullptr) return false;
    sqesBytes_ = params.sq_entries * sizeof(io_uring_sqe);
    sqes_ = static_cast<io_uring_sqe*>(Map(sqesBytes_, IORING_OFF_SQES));
    if (sqes_ == nullptr) return false;

    char* sq = static_cast<char*>(sqRing_);
    char* cq = static_cast<char*>(cqRing_);
    sqTail_ = reinterpret_cast<unsigned*>(sq + params.sq_off.tail);
    sqMask_ = *reinterpret_cast<unsigned*>(sq + params.sq_off.ring_mask);
    cqHead_ = reinterpret_cast<unsigned*>(cq + params.cq_off.head);
    cqTail_ = reinterpret_cast<unsigned*>(cq + params.cq_off.tail);
    cqMask_ = *reinterpret_cast<unsigned*>(cq + params.cq_off.ring_mask);
    cqes_ = reinterpret_cast<io_uring_cqe*>(cq + params.cq_off.cqes);
    // Slot i of the submission queue always names entry i.
    unsigned* array = reinterpret_cast<unsigned*>(sq + params.sq_off.array);
    for (unsigned i = 0; i < params.sq_entries; ++i)
      array[i] = i;
    capacity_ = std::min(params.sq_entries, params.cq_entries);
    return true;
  }

  bool ReadAll(NativeBatchFile* files, size_t count) override {
    for (size_t start = 0; start < count; start += capacity_) {
      if (broken_ || !ReadSome(files + start, std::min<size_t>(capacity_, count - start))) {
        broken_ = true;
        return false;
      }
    }
    return true;
  }

 private:
  void* Map(size_t bytes, off_t offset) {
    void* at =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring_, offset);
    return at == MAP_FAILED ? nullptr : at;
  }

  bool Supports(std::initializer_list<int> ops) {
    const size_t bytes = sizeof(io_uring_probe) + 256 * sizeof(io_uring_probe_op);
    std::vector<unsigned char> storage(bytes, 0);
    auto* probe = reinterpret_cast<io_uring_probe*>(storage.data());
    if (syscall(__NR_io_uring_register, ring_, IORING_REGISTER_PROBE, probe, 256) < 0) return false;
    for (int op : ops) {
      if (op > probe->last_op || (probe->ops[op].flags & IO_URING_OP_SUPPORTED) == 0) return false;
    }
    return true;
  }

  // The next free submission entry, cleared. A phase never queues more than capacity_.
  io_uring_sqe* Queue(uint8_t opcode, uint64_t file) {
    io_uring_sqe* sqe = &sqes_[(tail_ + queued_) & sqMask_];
    std::memset(sqe, 0, sizeof *sqe);
    sqe->opcode = opcode;
    sqe->user_data = file;
    ++queued_;
    return sqe;
  }

  // Submits what was queued and waits for every completion, handing each to done(file, res).
  // Returns false when the kernel would not take every entry; it then still waits for all that
  // it took, so that nothing it runs outlives the call (no read lands in a slot afterwards, no
  // open goes unseen), and the entries it did not take are never run.
  template <typename Done>
  bool Run(Done done) {
    tail_ += queued_;
    std::atomic_ref<unsigned>(*sqTail_).store(tail_, std::memory_order_release);
    unsigned unsubmitted = queued_, outstanding = queued_;
    queued_ = 0;
    int retries = 0;
    bool gaveUp = false;
    for (;;) {
      unsigned head = *cqHead_;
      const unsigned tail = std::atomic_ref<unsigned>(*cqTail_).load(std::memory_order_acquire);
      for (; head != tail && outstanding > 0; ++head, --outstanding) {
        const io_uring_cqe& cqe = cqes_[head & cqMask_];
        done(static_cast<size_t>(cqe.user_data), cqe.res);
      }
      std::atomic_ref<unsigned>(*cqHead_).store(head, std::memory_order_release);
      const unsigned awaited = outstanding - (gaveUp ? unsubmitted : 0);
      if (awaited == 0) break;
      const long entered = syscall(__NR_io_uring_enter, ring_, gaveUp ? 0 : unsubmitted, awaited,
                                   IORING_ENTER_GETEVENTS, nullptr, 0);
      if (entered >= 0) {
        if (!gaveUp) unsubmitted -= std::min<unsigned>(unsubmitted, static_cast<unsigned>(entered));
        continue;
      }
      if (errno == EINTR) continue;
      // Short of memory for a moment, or completions not yet room for: tried again, then the
      // rest is given up. Waiting for what was taken fails only if the ring itself is gone.
      if (++retries >= kMaxRetries) {
        if (gaveUp) return false;
        gaveUp = true;
        retries = 0;
      }
      sched_yield();
    }
    return !gaveUp;
  }

  bool ReadSome(NativeBatchFile* files, size_t count) {
    std::vector<int> fds(count, -1);
    for (size_t i = 0; i < count; ++i) {
      io_uring_sqe* sqe = Queue(IORING_OP_OPENAT, i);
      sqe->fd = files[i].dir;
      sqe->addr = reinterpret_cast<uint64_t>(files[i].path);
      sqe->open_flags = kOpenFlags;
    }
    const bool opened = Run([&](size_t i, int res) {
      files[i].tried = true;
      if (res >= 0) {
        fds[i] = res;
      } else {
        files[i].error = -res;
      }
    });
    bool anyRead = false;
    for (size_t i = 0; i < count; ++i) {
      if (fds[i] < 0) continue;
      NativeBatchFile& f = files[i];
      f.error = NotRegularFile(fds[i], &f.st);
      if (f.error != 0 || !opened) {
        close(fds[i]);
        fds[i] = -1;
        if (!opened) f.tried = false;
        continue;
      }
      const size_t want = Wanted(f);
      if (want == 0) continue;
      io_uring_sqe* sqe = Queue(IORING_OP_READ, i);
      sqe->fd = fds[i];
      sqe->addr = reinterpret_cast<uint64_t>(f.into);
      sqe->len = static_cast<uint32_t>(std::min<size_t>(want, 1u << 30));  // pread does the rest
      sqe->off = 0;
      anyRead = true;
    }
    if (!opened) return false;
    const bool read = !anyRead || Run([&](size_t i, int res) {
      if (res > 0) files[i].got = static_cast<size_t>(res);
    });
    for (size_t i = 0; i < count; ++i) {
      if (fds[i] < 0) continue;
      NativeBatchFile& f = files[i];
      // A read the ring cut short (the file not yet in memory, say) is finished here.
      FinishRead(fds[i], &f);
      if (static_cast<uint64_t>(f.st.st_size) > f.capacity) {
        if (lseek(fds[i], static_cast<off_t>(f.got), SEEK_SET) >= 0) {
          f.fd = fds[i];
          fds[i] = -1;
        } else {
          f.error = errno;  // its rest could not be read: as good as not opened
        }
      }
    }
    // What the ring does not close is closed the ordinary way.
    const auto closeTheRest = [&fds] {
      for (int fd : fds)
        if (fd >= 0) close(fd);
    };
    if (!read) {
      closeTheRest();
      return false;
    }
    for (size_t i = 0; i < count; ++i)
      if (fds[i] >= 0) Queue(IORING_OP_CLOSE, i)->fd = fds[i];
    const bool closed = Run([&](size_t i, int) { fds[i] = -1; });
    closeTheRest();
    return closed;
  }

  // How much of a file the batch reads: its first bytes, as many as its slot holds.
  static size_t Wanted(const NativeBatchFile& f) {
    return static_cast<size_t>(std::min<uint64_t>(f.capacity, static_cast<uint64_t>(f.st.st_size)));
  }

  static void FinishRead(int fd, NativeBatchFile* f) {
    const size_t want = Wanted(*f);
    while (f->got < want) {
      const ssize_t n = pread(fd, f->into + f->got, want - f->got, static_cast<off_t>(f->got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      f->got += static_cast<size_t>(n);
    }
  }

  int ring_ = -1;
  void* sqRing_ = nullptr;
  void* cqRing_ = nullptr;
  size_t sqBytes_ = 0, cqBytes_ = 0, sqesBytes_ = 0;
  io_uring_sqe* sqes_ = nullptr;
  unsigned* sqTail_ = nullptr;
  unsigned* cqHead_ = nullptr;
  unsigned* cqTail_ = nullptr;
  io_uring_cqe* cqes_ = nullptr;
  unsigned sqMask_ = 0, cqMask_ = 0;
  unsigned capacity_ = 0;
  unsigned tail_ = 0;    // the submission tail as last published
  unsigned queued_ = 0;  // entries filled in past it
  bool broken_ = false;
};

}  // namespace

std::unique_ptr<FileRing> FileRing::Open(unsigned maxFiles) {
  auto ring = std::make_unique<LinuxFileRing>();
  if (!ring->Setup(std::max(1u, maxFiles))) return nullptr;
  return ring;
}

#else

std::unique_ptr<FileRing> FileRing::Open(unsigned) { return nullptr; }

#endif

}  // namespace vorn
