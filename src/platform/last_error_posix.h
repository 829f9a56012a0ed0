// The error of the POSIX platform's last failed call, kept per thread (FileSystem::LastError).
#pragma once

#include "platform/file_system.h"

namespace vorn {

// Records err as this thread's last error, leaves it in errno, and returns false.
bool FailWithErrno(int err);
PlatformError ThisThreadsLastError();

}  // namespace vorn
