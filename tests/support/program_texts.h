// Test support: what the program prints at every start, and small inputs made from catalogue
// rows, for the unit tests and the end-to-end suite alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::testing {

// A 64 KiB image of a catalogue row; seeds tell copies of one row apart.
std::string SmallImage(int row, uint32_t seed = 1);
// A database file as the program writes it, naming the given rows.
std::string DatabaseOf(std::vector<int> rows);

// The usage screen as it reaches standard error (without the banner).
extern const char kUsageScreen[];
extern const char kBanner[];
std::string StatsLine();

}  // namespace vorn::testing
