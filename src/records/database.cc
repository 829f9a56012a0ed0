// Start-up loading of the rows found in earlier runs: the database beside the program or, when
// none is read, the Have list an earlier run left in the start directory.
#include "records/database.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/output_files.h"
#include "core/program.h"
#include "core/run_context.h"
#include "ident/catalogue.h"

namespace vorn {
namespace {

// Reads one 4-byte big-endian word; false when fewer than 4 bytes are left.
bool ReadBigEndianWord(std::FILE* file, uint32_t* value) {
  unsigned char bytes[4];
  if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return false;
  *value = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
  return true;
}

// First row at or after start whose big-endian column equals value, else the first such row
// in the byte-swapped column; -1 when neither column holds it from start on.
int FindRecordFrom(const CatalogueTally& tally, uint32_t value, int start) {
  const int rows = static_cast<int>(tally.size());
  for (int row = start; row < rows; ++row) {
    if (tally[row].crcBigEndian == value) return row;
  }
  for (int row = start; row < rows; ++row) {
    if (tally[row].crcByteSwapped == value) return row;
  }
  return -1;
}

// Records are written in catalogue order, so the search starts at the previous hit and only
// falls back to the whole table when that misses.
int FindRecordRow(const CatalogueTally& tally, uint32_t value, int start) {
  int row = FindRecordFrom(tally, value, start);
  if (row < 0 && start > 0) row = FindRecordFrom(tally, value, 0);
  return row;
}

// A line the Have list reader passes over: the summary line (it starts with a space), lines
// starting with a control character or a byte of 128 or above, and lines of at most 2
// characters with their line break.
bool SkippedHaveLine(const char* line, size_t length) {
  const unsigned char first = static_cast<unsigned char>(line[0]);
  if (first == ' ' || first < 0x20 || first == 0x7f || first >= 0x80) return true;
  return length <= 2;
}

// Marks the rows named by an earlier run's Have list. The list is in catalogue order, one line
// per row, so each line is looked for after the row of the previous match: two rows that share
// a display name are both found when the list names them both.
void ReadHaveList(RunContext& ctx, std::FILE* file) {
  std::vector<std::string> names;
  names.reserve(ctx.tally.size());
  for (int row = 0; row < static_cast<int>(ctx.tally.size()); ++row) {
    names.push_back(displayName(row));
  }

  // Lines longer than the buffer arrive in pieces of 199 characters, each taken as a line.
  char line[200];
  int start = 0;
  while (ReadTextLine(line, sizeof line, file) != nullptr) {
    const size_t length = std::strlen(line);
    if (SkippedHaveLine(line, length)) continue;
    // The last character is taken to be the line break, whatever it is.
    const std::string_view name(line, length - 1);
    for (int row = start; row < static_cast<int>(names.size()); ++row) {
      if (names[row] == name) {
        ctx.tally[row].haveCount = 1;
        start = row + 1;
        break;
      }
    }
  }
}

}  // namespace

void LoadScannedRoms(RunContext& ctx) {
  BuildCatalogueTally(&ctx.tally);

  if (ReadDatabase(ctx)) {
    if (!ctx.options.quietMode && ctx.options.messMode == 0) {
      std::fprintf(ctx.out, "Found %s.db, Ignoring %s\n", kProgramName,
                   OutputBaseName("Have").c_str());
    }
    return;
  }

  std::FILE* file = OpenOutputFile(ctx, OutputBaseName("Have"), "r");
  if (file == nullptr) return;
  ReadHaveList(ctx, file);
  std::fclose(file);
}

bool ReadDatabase(RunContext& ctx) {
  const std::string fileName = DatabaseFileName();
  if (ctx.options.noDatabase) {
    if (!ctx.options.quietMode) {
      std::fprintf(ctx.out, "NODB specified, ignoring %s\n", fileName.c_str());
    }
    return false;
  }

  std::FILE* file = OpenOutputFile(ctx, fileName, "rb");
  if (file == nullptr) {
    std::fprintf(ctx.out, "Unable to open %s\n", fileName.c_str());
    return false;
  }

  // Header: the magic, then a version of which only the lowest-order byte counts.
  char magic[sizeof kDatabaseMagic];
  uint32_t version = 0;
  if (std::fread(magic, 1, sizeof magic, file) != sizeof magic ||
      std::memcmp(magic, kDatabaseMagic, sizeof magic) != 0 || !ReadBigEndianWord(file, &version) ||
      (version & 0xff) != kDatabaseVersion) {
    std::fclose(file);
    return false;
  }

  // Records run to the end of the file; a partial record at the end is ignored.
  int start = 0;
  uint32_t record = 0;
  while (ReadBigEndianWord(file, &record)) {
    const int row = FindRecordRow(ctx.tally, record, start);
    if (row >= 0) ctx.tally[row].haveCount = 1;
    start = row >= 0 ? row : 0;
  }
  std::fclose(file);
  return true;
}

}  // namespace vorn
