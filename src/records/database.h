// The database of catalogue rows found in earlier runs, kept beside the program.
//
//   offset 0  "VORN"
//   offset 4  version, 32-bit big-endian, 3 (only the lowest byte is compared)
//   offset 8  one 32-bit big-endian CRC per row the user has, in catalogue order, to the end
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vorn {

struct RunContext;

inline constexpr char kDatabaseMagic[4] = {'V', 'O', 'R', 'N'};
inline constexpr uint8_t kDatabaseVersion = 3;

// Builds the tally and marks the rows remembered by the database or, failing that, by the
// Have list of an earlier run.
void LoadScannedRoms(RunContext& ctx);
// Returns whether a database was read.
bool ReadDatabase(RunContext& ctx);

// Where the database is written: beside the program or, when the name there is a symbolic
// link, the file the link leads to, so that the link stays and its target is kept up to date.
std::string DatabaseTargetPath(RunContext& ctx);

// One run's turn at writing its reports and database. Runs that share a program folder take
// turns, each taking in (MergeDatabaseOnDisk) what the one before it wrote. The turn is a lock
// on a file beside the database, the database's name with ".lock", which stays there between
// runs. A run that cannot take the lock (it cannot create the file, or the holder does not let
// go within a few seconds) goes on without it. Nothing is locked under nodb.
class DatabaseTurn {
 public:
  explicit DatabaseTurn(RunContext& ctx);
  ~DatabaseTurn();
  DatabaseTurn(const DatabaseTurn&) = delete;
  DatabaseTurn& operator=(const DatabaseTurn&) = delete;

 private:
  std::FILE* lock_ = nullptr;
};

// Marks the rows that the database on disk names now; another run may have added rows since
// start-up. Under nodb nothing is read.
void MergeDatabaseOnDisk(RunContext& ctx);

// Collects the records of a new database and puts it in place in one go at Finish: written
// under a temporary name of its own beside the database's target and swapped in only when
// complete, so the old database stays whole until the new one is. Where no file can be created
// beside it (a folder the user cannot write), the database is rewritten in place. A database
// that cannot be written is named on standard error ("Cannot write %s\n").
class DatabaseWriter {
 public:
  explicit DatabaseWriter(RunContext& ctx);
  void Write(uint32_t crc);
  void Finish();

 private:
  bool RewriteInPlace(const std::string& target);

  RunContext& ctx_;
  std::string bytes_;
};

}  // namespace vorn
