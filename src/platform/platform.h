// Everything the program takes from its operating system, as one object that the run context
// holds. Code that needs only one concern takes only its interface: files and folders
// (file_system.h), the process's streams, processors and libraries (process_services.h), or
// batch reads (batch_reads.h).
#pragma once

#include <memory>

#include "platform/batch_reads.h"
#include "platform/file_system.h"
#include "platform/process_services.h"

namespace vorn {

class Platform : public FileSystem, public ProcessServices, public BatchReads {};

// The implementation for the system the program was built for.
std::unique_ptr<Platform> MakeSystemPlatform();

}  // namespace vorn
