// Start-up loading of remembered rows: the database file, and the Have list used when no
// database is read.
#include "records/database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/run_context.h"
#include "ident/catalogue.h"
#include "support/test_context.h"
#include "vorn_version.h"

namespace vorn {
namespace {

using testing::TempDir;
using testing::TestContext;

// Each test compares the whole of standard output, so an extra or reworded notice from
// LoadScannedRoms or ReadDatabase fails it; the names are those the program prints for its
// database and Have list.
constexpr char kFoundMessage[] = "Found VornN64.db, Ignoring N64Have\n";
constexpr char kUnableMessage[] = "Unable to open VornN64.db\n";
constexpr char kNodbMessage[] = "NODB specified, ignoring VornN64.db\n";

// A CRC that no catalogue row holds in either column (checked where it is used).
constexpr uint32_t kUnknownCrc = 0xdeadbeef;

// Four bytes, most significant first, the order ReadBigEndianWord reads and DatabaseWriter::Write
// writes; Word(0x103) gives 00 00 01 03.
std::string Word(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The eight bytes MarkDatabaseRows needs before any record: the magic, then version 3 as a
// big-endian word.
std::string Header() { return std::string("VORN") + Word(3); }

// Built once and shared by every test, so each record the tests write holds a CRC that some row of
// the built-in catalogue really carries.
const CatalogueTally& ReferenceTally() {
  static const CatalogueTally tally = [] {
    CatalogueTally t;
    BuildCatalogueTally(Catalogue::BuiltIn(), &t);
    return t;
  }();
  return tally;
}

uint32_t BigEndianCrc(int row) { return ReferenceTally()[row].crcBigEndian; }
uint32_t ByteSwappedCrc(int row) { return ReferenceTally()[row].crcByteSwapped; }
int LastRow() { return Catalogue::BuiltIn().RowCount() - 1; }

// Ascending row order, so each expected vector must be sorted however its records were ordered in
// the file.
std::vector<int> MarkedRows(const CatalogueTally& tally) {
  std::vector<int> rows;
  for (int row = 0; row < static_cast<int>(tally.size()); ++row) {
    if (tally[row].haveCount != 0) rows.push_back(row);
  }
  return rows;
}

// The Have list as the program writes it: a summary line that begins with a space, an empty
// line, then one display name per line in catalogue order.
std::string HaveListFor(const std::vector<int>& rows) {
  // The summary line starts with a space and the empty line is one character with its break, so
  // SkippedHaveLine passes over both and only the name lines are matched.
  std::string text = " You have " + std::to_string(rows.size()) + " of " +
                     std::to_string(Catalogue::BuiltIn().RowCount()) +
                     " known Nintendo 64 (" VORN_VERSION_TEXT ") ROMS\n\n";
  for (int row : rows)
    text += Catalogue::BuiltIn().DisplayName(row) + "\n";
  return text;
}

// A row picked for the Have list must have a name no other row shares, or the first row of
// that name would be the one found.
bool NameIsUnique(int row) {
  const std::string name = Catalogue::BuiltIn().DisplayName(row);
  for (int other = 0; other < Catalogue::BuiltIn().RowCount(); ++other) {
    if (other != row && Catalogue::BuiltIn().DisplayName(other) == name) return false;
  }
  return true;
}

// The row the earlier Have list names in the database tests: marked exactly when the database
// was not read.
constexpr int kHaveListRow = 7;

// Tests that loop over cases make a fresh TestContext per case but reuse the fixture's two
// folders, so each case's files overwrite the previous case's.
class DatabaseTest : public ::testing::Test {
 protected:
  DatabaseTest() { Point(tc_); }

  // The program's folder and the start folder are kept apart, so that neither file can be
  // found in the other's place.
  void Point(TestContext& tc) {
    tc->programDirectory = programDir_.windowsPath() + "\\";
    tc->startDirectory = startDir_.windowsPath();
  }
  void WriteDatabase(const std::string& bytes) { programDir_.Write("VornN64.db", bytes); }
  void WriteHaveList(const std::string& text) { startDir_.Write("N64Have.txt", text); }

  TempDir programDir_;
  TempDir startDir_;
  TestContext tc_;
};

// marked is checked only when read is true; a refused database must leave just kHaveListRow
// marked.
struct DatabaseCase {
  const char* name;
  std::string bytes;
  bool read;
  std::vector<int> marked;  // rows marked when read
};

TEST_F(DatabaseTest, DatabaseFilesAreReadOrRefused) {
  // If row 7 shared its name with an earlier row, the Have list would mark that row instead and
  // the fallback check would fail.
  ASSERT_TRUE(NameIsUnique(kHaveListRow));
  ASSERT_FALSE(Catalogue::BuiltIn().IsKnownCrc(kUnknownCrc));
  const int last = LastRow();
  // Version 0x103 is read because only its low byte, 3, is compared, while 0x03000000 has low byte
  // 0 and is refused; in the out-of-order case the record for row 10 misses from row 1000 on, so
  // FindRecordRow searches again from row 0; two stray bytes after the header are a partial record
  // and mark nothing.
  const std::vector<DatabaseCase> cases = {
      {"header only", Header(), true, {}},
      {"version 00 00 01 03", "VORN" + Word(0x103) + Word(BigEndianCrc(3)), true, {3}},
      {"version 03 00 00 00", "VORN" + Word(0x03000000) + Word(BigEndianCrc(3)), false, {}},
      {"wrong magic", "VORX" + Word(3) + Word(BigEndianCrc(3)), false, {}},
      {"magic only", "VORN", false, {}},
      {"empty file", "", false, {}},
      {"byte-swapped column", Header() + Word(ByteSwappedCrc(5)), true, {5}},
      {"unknown record skipped",
       Header() + Word(BigEndianCrc(2)) + Word(kUnknownCrc) + Word(BigEndianCrc(9)),
       true,
       {2, 9}},
      {"out of catalogue order",
       Header() + Word(BigEndianCrc(1000)) + Word(BigEndianCrc(10)) + Word(ByteSwappedCrc(500)) +
           Word(BigEndianCrc(0)) + Word(ByteSwappedCrc(last)) + Word(ByteSwappedCrc(400)),
       true,
       {0, 10, 400, 500, 1000, last}},
      {"header and two stray bytes", Header() + std::string("\x00\x01", 2), true, {}},
  };
  for (const DatabaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext tc;
    Point(tc);
    WriteDatabase(c.bytes);
    // The Have list is written in every case, so row 7 alone being marked shows the database was
    // refused.
    WriteHaveList(HaveListFor({kHaveListRow}));
    LoadScannedRoms(tc.ctx());
    ASSERT_EQ(tc->tally.size(), static_cast<size_t>(Catalogue::BuiltIn().RowCount()));
    if (c.read) {
      EXPECT_EQ(tc.out(), kFoundMessage);
      EXPECT_EQ(MarkedRows(tc->tally), c.marked);
    } else {
      // A database that opens but fails the header check prints nothing; the "Unable to open" line
      // comes only when the file cannot be opened.
      EXPECT_EQ(tc.out(), "");
      EXPECT_EQ(MarkedRows(tc->tally), std::vector<int>{kHaveListRow});
    }
    EXPECT_EQ(tc.err(), "");
  }
}

TEST_F(DatabaseTest, TruncatedDatabaseAtEveryLength) {
  ASSERT_FALSE(Catalogue::BuiltIn().IsKnownCrc(kUnknownCrc));
  const std::vector<uint32_t> records = {BigEndianCrc(10), ByteSwappedCrc(20), BigEndianCrc(30),
                                         kUnknownCrc, BigEndianCrc(40)};
  const std::vector<int> rowsOfRecords = {10, 20, 30, -1, 40};
  std::string full = Header();
  for (uint32_t r : records)
    full += Word(r);

  // Every prefix of a header plus five records, from 0 to 28 bytes.
  for (size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE("length " + std::to_string(length));
    TestContext tc;
    Point(tc);
    WriteDatabase(full.substr(0, length));
    WriteHaveList(HaveListFor({kHaveListRow}));
    LoadScannedRoms(tc.ctx());

    std::vector<int> expected;
    // Below 8 bytes the header is incomplete and the Have list is used; at exactly 8 the database
    // is read with no records.
    if (length < 8) {
      expected = {kHaveListRow};
      EXPECT_EQ(tc.out(), "");
    } else {
      // Only whole records count.
      for (size_t i = 0; i < (length - 8) / 4; ++i) {
        if (rowsOfRecords[i] >= 0) expected.push_back(rowsOfRecords[i]);
      }
      EXPECT_EQ(tc.out(), kFoundMessage);
    }
    EXPECT_EQ(MarkedRows(tc->tally), expected);
  }
}

TEST_F(DatabaseTest, ReadDatabaseReportsWhetherItRead) {
  // ReadDatabase marks rows in ctx.tally but does not build it, so the tally is built here first.
  BuildCatalogueTally(Catalogue::BuiltIn(), &tc_->tally);
  EXPECT_FALSE(ReadDatabase(tc_.ctx()));
  WriteDatabase(Header());
  EXPECT_TRUE(ReadDatabase(tc_.ctx()));
  // Only the first call, made with no file, prints; the "Found" notice belongs to LoadScannedRoms,
  // not to ReadDatabase.
  EXPECT_EQ(tc_.out(), kUnableMessage);
}

TEST_F(DatabaseTest, NodbIgnoresTheDatabaseAndUsesTheHaveList) {
  WriteDatabase(Header() + Word(BigEndianCrc(3)));
  WriteHaveList(HaveListFor({kHaveListRow}));
  // Under nodb the database's row 3 stays unmarked and the Have list's row is used instead.
  tc_->options.noDatabase = 1;
  LoadScannedRoms(tc_.ctx());
  EXPECT_EQ(tc_.out(), kNodbMessage);
  EXPECT_EQ(MarkedRows(tc_->tally), std::vector<int>{kHaveListRow});
}

// Quiet silences the notices but not the failure to open the database; a CRC-file export run
// does not announce the database either.
TEST_F(DatabaseTest, QuietAndExportSilenceNoticesOnly) {
  struct Case {
    const char* name;
    bool databasePresent;
    int noDatabase;
    int quietMode;
    int messMode;
    const char* out;
  };
  // The NODB notice is held back by quiet but not by export mode, and the failure to open is
  // printed even when quiet. No Have list is written here, so nothing is marked unless the
  // database is read.
  const Case cases[] = {
      {"quiet, nodb", true, 1, 1, 0, ""},
      {"quiet, found", true, 0, 1, 0, ""},
      {"export, found", true, 0, 0, 1, ""},
      {"export, nodb", true, 1, 0, 1, kNodbMessage},
      {"quiet, missing", false, 0, 1, 0, kUnableMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext tc;
    TempDir programDir;
    TempDir startDir;
    tc->programDirectory = programDir.windowsPath() + "\\";
    tc->startDirectory = startDir.windowsPath();
    if (c.databasePresent) programDir.Write("VornN64.db", Header() + Word(BigEndianCrc(3)));
    tc->options.noDatabase = c.noDatabase;
    tc->options.quietMode = c.quietMode;
    tc->options.messMode = c.messMode;
    LoadScannedRoms(tc.ctx());
    EXPECT_EQ(tc.out(), c.out);
    EXPECT_EQ(MarkedRows(tc->tally),
              c.databasePresent && !c.noDatabase ? std::vector<int>{3} : std::vector<int>{});
  }
}

TEST_F(DatabaseTest, NoDatabaseAndNoHaveListMarksNothing) {
  // With neither file there is only the "Unable" line, since a Have list that cannot be opened is
  // passed over without a message. The tally is still sized to the catalogue.
  LoadScannedRoms(tc_.ctx());
  EXPECT_EQ(tc_.out(), kUnableMessage);
  EXPECT_EQ(tc_.err(), "");
  EXPECT_EQ(tc_->tally.size(), static_cast<size_t>(Catalogue::BuiltIn().RowCount()));
  EXPECT_EQ(MarkedRows(tc_->tally), std::vector<int>{});
}

// Without a database: the Have list of an earlier run marks the rows it names.
using HaveListTest = DatabaseTest;

TEST_F(HaveListTest, ListAsTheProgramWritesItMarksItsRows) {
  // The first and last rows check both ends. Each name is looked for only after the row of the
  // previous match, so these are found because they are listed in catalogue order.
  const std::vector<int> rows = {0, 5, 700, LastRow()};
  for (int row : rows)
    ASSERT_TRUE(NameIsUnique(row)) << row;
  WriteHaveList(HaveListFor(rows));
  LoadScannedRoms(tc_.ctx());
  EXPECT_EQ(tc_.out(), kUnableMessage);
  EXPECT_EQ(MarkedRows(tc_->tally), rows);
}

TEST_F(HaveListTest, AListWithWindowsLineEndsIsReadAlike) {
  const std::vector<int> rows = {0, 5};
  std::string text = HaveListFor(rows), crlf;
  for (char c : text)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The same rows must be marked when every line ends in CR LF rather than LF.
  WriteHaveList(crlf);
  LoadScannedRoms(tc_.ctx());
  EXPECT_EQ(MarkedRows(tc_->tally), rows);
}

TEST_F(HaveListTest, RowsSharingADisplayNameAreBothFound) {
  std::vector<int> shared;
  // The loop stops at the first two rows with this name. The second line is found only because the
  // search resumes after the first match.
  for (int row = 0; row < Catalogue::BuiltIn().RowCount() && shared.size() < 2; ++row) {
    if (Catalogue::BuiltIn().DisplayName(row) == "Bomberman 64 (J) [!]") shared.push_back(row);
  }
  ASSERT_EQ(shared.size(), 2u);
  WriteHaveList(HaveListFor(shared));
  LoadScannedRoms(tc_.ctx());
  EXPECT_EQ(MarkedRows(tc_->tally), shared);
}

TEST_F(HaveListTest, LinesAreMatchedOnlyInCatalogueOrderAndWhole) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<int> marked;
  };
  for (int row : {5, 9, 12, 700})
    ASSERT_TRUE(NameIsUnique(row)) << row;
  // The out-of-order case marks only 700, since the search never goes back to row 5. A last line
  // with no break loses its final character and so matches nothing. The 300-character line arrives
  // as pieces of 199 and 102 characters, neither of which is a name. In the last case "ab" is
  // three characters with its break and so is not skipped, but it matches no row.
  const Case cases[] = {
      {"out of order", Catalogue::BuiltIn().DisplayName(700) + "\n" + Catalogue::BuiltIn().DisplayName(5) + "\n", {700}},
      {"last line without line break", Catalogue::BuiltIn().DisplayName(5) + "\n" + Catalogue::BuiltIn().DisplayName(9), {5}},
      {"over-long line", std::string(300, 'x') + "\n" + Catalogue::BuiltIn().DisplayName(12) + "\n", {12}},
      {"same name twice",
       Catalogue::BuiltIn().DisplayName(5) + "\n" + Catalogue::BuiltIn().DisplayName(5) + "\n" + Catalogue::BuiltIn().DisplayName(9) + "\n",
       {5, 9}},
      {"leading control char, space and short lines",
       "\t" + Catalogue::BuiltIn().DisplayName(5) + "\n " + Catalogue::BuiltIn().DisplayName(9) + "\nab\n\n" + Catalogue::BuiltIn().DisplayName(12) + "\n",
       {12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext tc;
    Point(tc);
    WriteHaveList(c.text);
    LoadScannedRoms(tc.ctx());
    EXPECT_EQ(MarkedRows(tc->tally), c.marked);
  }
}

TEST_F(HaveListTest, BinaryFileInPlaceOfTheListDoesNotCrash) {
  // The fixed seed makes the noise the same on every run. A line that starts with a NUL has strlen
  // 0 and is skipped by the control-character rule before length - 1 is taken.
  std::mt19937 random(42);
  std::string bytes(1 << 16, '\0');
  for (char& b : bytes) {
    b = static_cast<char>(random());
    if (b == '\x1a') b = ' ';  // Ctrl-Z ends a text file where text mode keeps that rule
  }
  // A real name line after the noise is still found.
  bytes += "\n" + Catalogue::BuiltIn().DisplayName(5) + "\n";
  WriteHaveList(bytes);
  LoadScannedRoms(tc_.ctx());
  EXPECT_EQ(tc_.out(), kUnableMessage);
  const std::vector<int> marked = MarkedRows(tc_->tally);
  // Only row 5's presence is checked, since the noise lines do not give a fixed set of other
  // marks.
  EXPECT_NE(std::find(marked.begin(), marked.end(), 5), marked.end());
}

}  // namespace
}  // namespace vorn
