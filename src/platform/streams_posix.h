// Streams on POSIX systems that no file stands behind: one hooked in front of another, and
// ones that keep their bytes in memory (see ProcessServices::OpenHookedStream and
// FileSystem::OpenMemoryWriter and OpenMemoryReader for what they promise).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace vorn {

// Through fopencookie; nullptr without the GNU C library.
std::FILE* OpenCookieStream(std::FILE* target, bool lineBuffered, void (*beforeWrite)(void*),
                            void* context);
// Through open_memstream and fmemopen; every mode is binary, as POSIX text is.
std::FILE* OpenMemstreamWriter(std::unique_ptr<MemoryCapture>* capture);
std::FILE* OpenFmemReader(const std::string& bytes);

}  // namespace vorn
