// Rows made from DAT lists: the order each rom's CRC is taken in, the join of a game's two orders
// from one list or two, what is passed over, sizes, the row names, and the lookups over rows that
// know one order only.
#include "ident/dat_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::dat_catalogue_test {
namespace {

// Builds one DatRom for the tests. Size defaults to 1 << 20 (1,048,576 bytes), so roms whose test
// ignores size still share one size; rows join on game name and size, so the default matters. The
// sha1 defaults to empty.
DatRom Rom(std::string name, std::optional<uint32_t> crc, std::optional<uint64_t> size = 1 << 20,
           std::string sha1 = "") {
  DatRom rom;
  rom.name = std::move(name);
  rom.crc = crc;
  rom.size = size;
  rom.sha1 = std::move(sha1);
  return rom;
}

// Only the name is read by OrderOfRom and IsNintendo64List, so each test picks it to set the
// order; version is fixed at "1".
DatList List(std::string name, std::vector<DatGame> games) {
  DatList list;
  list.name = std::move(name);
  list.version = "1";
  list.games = std::move(games);
  return list;
}

// Flattens a catalogue to its row strings in row order. As the expected values show, each reads
// big-endian CRC, byte-swapped CRC, then name, and a row of one order repeats its CRC in both
// columns.
std::vector<std::string> Rows(const Catalogue& catalogue) {
  std::vector<std::string> rows;
  for (int row = 0; row < catalogue.RowCount(); ++row) rows.emplace_back(catalogue.Row(row));
  return rows;
}

// The list name wins even against the extension ("BigEndian" with a.v64 gives big-endian). Without
// an order in the name, .z64 in either case gives big-endian, .v64 gives byte-swapped, and
// anything else, or no extension, gives either.
TEST(DatOrder, TheListNameDecidesElseTheExtension) {
  struct Case {
    const char* list;
    const char* rom;
    DatOrder order;
  } cases[] = {
      {"Nintendo - Nintendo 64 (BigEndian)", "a.v64", DatOrder::kBigEndian},
      {"Nintendo - Nintendo 64 (ByteSwapped)", "a.z64", DatOrder::kByteSwapped},
      {"Nintendo - Nintendo 64 (ByteSwapped)", "cheat cart.bin", DatOrder::kByteSwapped},
      {"Nintendo - Nintendo 64", "a.Z64", DatOrder::kBigEndian},
      {"Nintendo - Nintendo 64", "a.v64", DatOrder::kByteSwapped},
      {"Nintendo - Nintendo 64", "a.n64", DatOrder::kEither},
      {"Nintendo - Nintendo 64", "a", DatOrder::kEither},
  };
  // The list and rom are streamed so a failure names its case.
  for (const Case& c : cases) EXPECT_EQ(OrderOfRom(c.list, c.rom), c.order) << c.list << " " << c.rom;
}

// Lower case is taken, "64DD" is refused, and an empty name is refused.
TEST(DatOrder, OnlyNintendo64CartridgeListsAreTaken) {
  struct Case {
    const char* name;
    bool taken;
  } cases[] = {
      {"Nintendo - Nintendo 64 (BigEndian)", true},
      {"Nintendo - Nintendo 64 (ByteSwapped)", true},
      {"Nintendo N64 - Games", true},
      {"nintendo 64", true},
      {"Nintendo - Nintendo 64DD", false},
      {"Sega - Mega Drive - Genesis", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNintendo64List(List(c.name, {})), c.taken) << c.name;
  }
}

// Alpha's .z64 (0x11111111) opens a row and Alpha's .v64 (0x33333333, same 1 << 20 size) fills its
// other order, so joined is 1. Beta's .v64 is 2 << 20, not the 1 << 20 of Beta's .z64, so it makes
// a new row and rows is 1. Finish sorts by name and keeps the two Beta rows in the order they
// came.
TEST(DatRows, TwoEditionsOfOneGameJoinByNameAndSize) {
  DatCatalogueBuilder builder(true);
  builder.Add(List("N64 (BigEndian)", {{"Alpha (USA)", {Rom("Alpha (USA).z64", 0x11111111, 1 << 20, "ab")}},
                                        {"Beta (USA)", {Rom("Beta (USA).z64", 0x22222222)}}}));
  const DatListTally second =
      builder.Add(List("N64 (ByteSwapped)", {{"Alpha (USA)", {Rom("Alpha (USA).v64", 0x33333333, 1 << 20, "cd")}},
                                              // the same name with another size is another dump
                                              {"Beta (USA)", {Rom("Beta (USA).v64", 0x44444444, 2 << 20)}}}));
  EXPECT_EQ(second.joined, 1);
  EXPECT_EQ(second.rows, 1);
  std::unique_ptr<Catalogue> catalogue = builder.Finish();
  ASSERT_NE(catalogue, nullptr);
  EXPECT_EQ(Rows(*catalogue), (std::vector<std::string>{"11111111 33333333 Alpha (USA)",
                                                         "22222222 22222222 Beta (USA)",
                                                         "44444444 44444444 Beta (USA)"}));
  EXPECT_TRUE(catalogue->Facts(0)->bothOrders);
  // Row 1 is the first Beta row, which holds only its big-endian CRC.
  EXPECT_FALSE(catalogue->Facts(1)->bothOrders);
  EXPECT_TRUE(catalogue->HasSingleOrderRows());
  // The SHA-1 is the big-endian image's, whichever list came first.
  EXPECT_EQ(catalogue->Facts(0)->sha1, "ab");
  // The joined row's source rom is the big-endian one, from the first list.
  EXPECT_EQ(catalogue->Facts(0)->sourceRom.name, "Alpha (USA).z64");
}

// The name carries no order, so extensions decide. Gamma's .v64 opens a byte-swapped row that
// Gamma's .z64 then fills. Delta's .n64 is either, so Delta's .z64 cannot join it and makes a
// second row. Delta sorts before Gamma.
TEST(DatRows, OneListWithBothOrdersJoinsByExtension) {
  DatCatalogueBuilder builder(true);
  builder.Add(List("Nintendo - Nintendo 64", {{"Gamma (Japan)", {Rom("Gamma (Japan).v64", 0xbbbbbbbb)}},
                                              {"Gamma (Japan)", {Rom("Gamma (Japan).z64", 0xaaaaaaaa)}},
                                              {"Delta (Japan)", {Rom("Delta (Japan).n64", 0xcccccccc)}},
                                              {"Delta (Japan)", {Rom("Delta (Japan).z64", 0xdddddddd)}}}));
  std::unique_ptr<Catalogue> catalogue = builder.Finish();
  ASSERT_NE(catalogue, nullptr);
  // A CRC of either order joins nothing: it cannot say which column it fills.
  EXPECT_EQ(Rows(*catalogue), (std::vector<std::string>{"cccccccc cccccccc Delta (Japan)",
                                                         "dddddddd dddddddd Delta (Japan)",
                                                         "aaaaaaaa bbbbbbbb Gamma (Japan)"}));
  EXPECT_TRUE(catalogue->Facts(2)->bothOrders);
}

// In game B, the rom without a CRC counts in withoutCrc, and B2 repeats A's CRC from the first
// list, so B makes no row. C lists one CRC twice: the first makes a row and the second is passed
// over. repeatedCrc is therefore 2 and rows is 1.
TEST(DatRows, RomsWithoutACrcOrWithOneListedBeforeArePassedOver) {
  DatCatalogueBuilder builder(true);
  builder.Add(List("N64 (BigEndian)", {{"A", {Rom("A.z64", 0x01020304)}}}));
  const DatListTally tally = builder.Add(
      List("N64 (BigEndian)", {{"B", {Rom("B.z64", std::nullopt), Rom("B2.z64", 0x01020304)}},
                               {"C", {Rom("C.z64", 0x0a0b0c0d), Rom("C.z64", 0x0a0b0c0d)}}}));
  EXPECT_EQ(tally.games, 2);
  EXPECT_EQ(tally.rows, 1);
  EXPECT_EQ(tally.withoutCrc, 1);
  EXPECT_EQ(tally.repeatedCrc, 2);
  std::unique_ptr<Catalogue> catalogue = builder.Finish();
  EXPECT_EQ(Rows(*catalogue), (std::vector<std::string>{"01020304 01020304 A", "0a0b0c0d 0a0b0c0d C"}));
}

// The only rom lacks a CRC, so no row is made and Finish gives null.
TEST(DatRows, NoRowsNoCatalogue) {
  DatCatalogueBuilder builder(true);
  builder.Add(List("N64", {{"A", {Rom("A.z64", std::nullopt)}}}));
  EXPECT_EQ(builder.Finish(), nullptr);
}

// Sized is 8 << 20 = 8,388,608 bytes, so a lookup at 8,388,610 misses. Unsized has no size and
// matches any size, here 12345. Sorting puts Sized at row 0 and Unsized at row 1. An unknown CRC
// gives -1.
TEST(DatRows, AnImageMatchesOnlyAtTheRowsSize) {
  DatCatalogueBuilder builder(true);
  builder.Add(List("N64 (BigEndian)", {{"Sized", {Rom("Sized.z64", 0x12345678, 8 << 20)}},
                                       {"Unsized", {Rom("Unsized.z64", 0x9abcdef0, std::nullopt)}}}));
  std::unique_ptr<Catalogue> catalogue = builder.Finish();
  EXPECT_EQ(catalogue->FindImageRow(0x12345678, 8 << 20), 0);
  EXPECT_EQ(catalogue->FindImageRow(0x12345678, (8 << 20) + 2), -1);
  EXPECT_EQ(catalogue->FindImageRow(0x9abcdef0, 12345), 1);
  EXPECT_EQ(catalogue->FindImageRow(0x0badf00d, 8 << 20), -1);
}

TEST(DatRows, NamesAreConvertedOrKeptAndAlwaysMadeSafe) {
  const DatList list = List("N64 (BigEndian)",
                            {{"Zeta - Quest (USA) (Rev 1)", {Rom("z.z64", 1)}},
                             {"alpha (Europe) (En,Fr,De)", {Rom("a.z64", 2)}},
                             {"..\\..\\evil/name: {Vorn}*?", {Rom("e.z64", 3)}}});
  DatCatalogueBuilder converted(false);
  converted.Add(list);
  EXPECT_EQ(Rows(*converted.Finish()),
            (std::vector<std::string>{"00000003 00000003 .._.._evil_name_ Vorn__ [!]",
                                      "00000002 00000002 alpha (E) (M3) [!]",
                                      "00000001 00000001 Zeta - Quest (U) (V1.1) [!]"}));
  DatCatalogueBuilder kept(true);
  kept.Add(list);
  EXPECT_EQ(Rows(*kept.Finish()),
            (std::vector<std::string>{"00000003 00000003 .._.._evil_name_ (Vorn)__",
                                      "00000002 00000002 alpha (Europe) (En,Fr,De)",
                                      "00000001 00000001 Zeta - Quest (USA) (Rev 1)"}));
}

// Tab and DEL (0x7f) count as control characters. Trailing ". . " is stripped through repeated
// dots and spaces. A name of dots alone, or an empty name, becomes "_".
TEST(DatRows, SafeRowNames) {
  struct Case {
    const char* name;
    const char* safe;
  } cases[] = {
      {"Plain (U) [!]", "Plain (U) [!]"},
      {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"tab\there\x7f", "tab_here_"},
      {"{Vorn}x", "(Vorn)x"},
      {"trailing. . ", "trailing"},
      {"..", "_"},
      {"", "_"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeRowName(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace vorn::dat_catalogue_test
