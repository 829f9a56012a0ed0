// Files read whole on POSIX systems: with the system's own reads, and in batches through the
// kernel's submission ring.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/batch_reads.h"
#include "platform/file_system.h"
#include "platform/paths_posix.h"

namespace vorn {

// An open file read with read(2), with no stream between; it closes the descriptor.
class DescriptorInput : public InputFile {
 public:
  explicit DescriptorInput(int fd) : fd_(fd) {}
  ~DescriptorInput() override;
  DescriptorInput(const DescriptorInput&) = delete;
  DescriptorInput& operator=(const DescriptorInput&) = delete;
  size_t Read(void* into, size_t size) override;

 private:
  int fd_;
};

// A reader of batches of up to maxFiles files through the submission ring, its paths resolved
// against anchors; nullptr where the system offers no ring.
std::unique_ptr<BatchReader> OpenRingReader(FolderAnchors& anchors, size_t maxFiles);

}  // namespace vorn
