#include "driver/options.h"
namespace vorn {
bool ParseCommandLine(int, const char* const*, RunOptions*, std::FILE*) { return true; }
int CountMainModes(const RunOptions&) { return 0; }
}  // namespace vorn
