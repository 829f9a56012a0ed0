// Streams on Windows whose bytes reach no file the run can see, over temporary files that the
// system keeps in memory where it can (see FileSystem::OpenMemoryWriter and OpenMemoryReader
// for what they promise).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace vorn {

std::FILE* OpenTemporaryWriter(const char* mode, std::unique_ptr<MemoryCapture>* capture);
std::FILE* OpenTemporaryReader(const std::string& bytes, const char* mode);

}  // namespace vorn
