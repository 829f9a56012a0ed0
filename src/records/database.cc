// The rows found in earlier runs: loaded at start-up from the database beside the program or,
// when none is read, from the Have list an earlier run left in the start directory; and the
// writing of the new database after a run, in the run's turn.
#include "records/database.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_loads.h"
#include "core/output_files.h"
#include "core/program.h"
#include "core/run_context.h"
#include "ident/catalogue.h"
#include "platform/system.h"

namespace vorn {
namespace {

// Reads one 4-byte big-endian word; false when fewer than 4 bytes are left.
bool ReadBigEndianWord(std::FILE* file, uint32_t* value) {
  uint8_t bytes[4];
  if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return false;
  *value = LoadBe32(bytes);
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
    names.push_back(ctx.catalogue->DisplayName(row));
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

// The magic, then a version of which only the lowest-order byte counts.
bool ReadDatabaseHeader(std::FILE* file) {
  char magic[sizeof kDatabaseMagic];
  uint32_t version = 0;
  return std::fread(magic, 1, sizeof magic, file) == sizeof magic &&
         std::memcmp(magic, kDatabaseMagic, sizeof magic) == 0 &&
         ReadBigEndianWord(file, &version) && (version & 0xff) == kDatabaseVersion;
}

// Marks the rows that an open database names. Records run to the end of the file; a partial
// record at the end is ignored. Returns false when the file does not begin like a database.
bool MarkDatabaseRows(std::FILE* file, CatalogueTally* tally) {
  if (!ReadDatabaseHeader(file)) return false;
  int start = 0;
  uint32_t record = 0;
  while (ReadBigEndianWord(file, &record)) {
    const int row = FindRecordRow(*tally, record, start);
    if (row >= 0 && (*tally)[row].haveCount == 0) (*tally)[row].haveCount = 1;
    start = row >= 0 ? row : 0;
  }
  return true;
}

// Long enough for another run to write its reports; short enough that a run stopped in the
// middle of its turn holds up the next one only briefly.
constexpr int kTurnWaitMilliseconds = 10000;

}  // namespace

void LoadScannedRoms(RunContext& ctx) {
  BuildCatalogueTally(*ctx.catalogue, &ctx.tally);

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
  const bool read = MarkDatabaseRows(file, &ctx.tally);
  std::fclose(file);
  return read;
}

std::string DatabaseTargetPath(RunContext& ctx) {
  const std::string path = ctx.StateFolder() + DatabaseFileName();
  std::string target;
  return ctx.platform.FinalPath(path, &target) ? target : path;
}

DatabaseTurn::DatabaseTurn(RunContext& ctx) {
  if (ctx.options.noDatabase || ctx.StateFolder().empty()) return;
  EnsureStateFolder(ctx);
  // Opened without cutting it, and created when missing; nothing is ever written to it.
  lock_ = OpenFileNoFollow(ctx.platform, DatabaseTargetPath(ctx) + ".lock", "ab");
  if (lock_ != nullptr && !ctx.platform.LockFile(lock_, kTurnWaitMilliseconds)) {
    std::fclose(lock_);
    lock_ = nullptr;
  }
}

DatabaseTurn::~DatabaseTurn() {
  if (lock_ != nullptr) std::fclose(lock_);
}

void MergeDatabaseOnDisk(RunContext& ctx) {
  if (ctx.options.noDatabase) return;
  if (std::FILE* file = OpenOutputFile(ctx, DatabaseFileName(), "rb")) {
    MarkDatabaseRows(file, &ctx.tally);
    std::fclose(file);
  }
}

DatabaseWriter::DatabaseWriter(RunContext& ctx) : ctx_(ctx) {
  const char version[4] = {0, 0, 0, kDatabaseVersion};
  bytes_.append(kDatabaseMagic, sizeof kDatabaseMagic);
  bytes_.append(version, sizeof version);
}

void DatabaseWriter::Write(uint32_t crc) {
  const char record[4] = {static_cast<char>(crc >> 24), static_cast<char>(crc >> 16),
                          static_cast<char>(crc >> 8), static_cast<char>(crc)};
  bytes_.append(record, sizeof record);
}

void DatabaseWriter::Finish() {
  if (ctx_.StateFolder().empty()) {
    ReportNotWritten(ctx_, DatabaseFileName());
    return;
  }
  EnsureStateFolder(ctx_);
  const std::string target = DatabaseTargetPath(ctx_);
  const size_t slash = target.rfind('\\');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = target.substr(folder.size());
  std::string temporary;
  std::FILE* file = CreateTemporaryFile(ctx_.platform, folder, name, &temporary);
  if (file == nullptr) {
    if (!RewriteInPlace(target)) ReportNotWritten(ctx_, target);
    return;
  }
  // On the disk before it takes the old one's place: a power cut leaves the one or the other.
  bool written = std::fwrite(bytes_.data(), 1, bytes_.size(), file) == bytes_.size();
  written = SyncFile(file) && written;
  written = std::fclose(file) == 0 && written;
  if (written && ctx_.platform.Replace(temporary, target)) return;
  ctx_.platform.Remove(temporary);
  ReportNotWritten(ctx_, target);
}

// The old bytes are written over from the start rather than cut away first. An old database
// can be longer than the new one only by records that name no row or a row named again, since
// every row it names was merged into this run's before; readers pass over both kinds. A file
// that is no database is cut to nothing first, so none of its bytes are read as records.
bool DatabaseWriter::RewriteInPlace(const std::string& target) {
  // A database with other names (hard links) is written through none of them.
  std::FILE* file = ctx_.platform.OpenFile(target, "r+bn");
  if (file != nullptr && !ReadDatabaseHeader(file)) {
    std::fclose(file);
    file = nullptr;
  }
  if (file == nullptr) {
    file = ctx_.platform.OpenFile(target, "wbn");
    if (file == nullptr) return false;
  }
  bool written = std::fseek(file, 0, SEEK_SET) == 0 &&
                 std::fwrite(bytes_.data(), 1, bytes_.size(), file) == bytes_.size();
  written = std::fflush(file) == 0 && written;
  return std::fclose(file) == 0 && written;
}

}  // namespace vorn
