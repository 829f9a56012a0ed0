// The error of the Windows platform's last failed call, kept per thread as the system keeps its
// own (FileSystem::LastError).
#pragma once

#include <windows.h>

#include "platform/file_system.h"

namespace vorn {

// The system's error code in the cases callers tell apart.
PlatformError ErrorOf(DWORD err);
// Records err as this thread's last error and returns false.
bool FailWithSystemError(DWORD err);
// The same for the system's own last error (GetLastError).
bool FailWithLastError();
PlatformError ThisThreadsLastError();

}  // namespace vorn
