// The database of catalogue rows found in earlier runs, kept beside the program.
//
//   offset 0  "VORN"
//   offset 4  version, 32-bit big-endian, 3 (only the lowest byte is compared)
//   offset 8  one 32-bit big-endian CRC per row the user has, in catalogue order, to the end
#pragma once

#include <cstdint>
#include <cstdio>

namespace vorn {

struct RunContext;

inline constexpr char kDatabaseMagic[4] = {'V', 'O', 'R', 'N'};
inline constexpr uint8_t kDatabaseVersion = 3;

// Builds the tally and marks the rows remembered by the database or, failing that, by the
// Have list of an earlier run.
void LoadScannedRoms(RunContext& ctx);
// Returns whether a database was read.
bool ReadDatabase(RunContext& ctx);

}  // namespace vorn
