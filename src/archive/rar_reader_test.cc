// The RAR reader: the marker, the main header and the block walk on hand-made archives, the
// extraction rules (names, versions, stored members, solid streams, size cap), and every test
// archive listed and extracted against its manifest, whose sizes and CRC-32 are the oracle.
#include "archive/rar_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/byte_source.h"
#include "platform/platform.h"
#include "support/rar_bit_writer.h"
#include "support/rar_builder.h"
#include "support/test_context.h"

namespace vorn {
namespace {

using testing::RarFileBlock;
using testing::RarMemberSpec;
using testing::RarStart;
using testing::RarSubBlock;

constexpr uint32_t kNoCap = 64u << 20;

RarMemberSpec Stored(const std::string& name, const std::string& data) {
  RarMemberSpec m;
  m.name = name;
  m.data = data;
  m.unpackedSize = static_cast<uint32_t>(data.size());
  return m;
}

class RarReaderTest : public ::testing::Test {
 protected:
  std::vector<std::string> Names(const std::string& bytes) {
    MemoryByteSource source(bytes);
    RarMemberList list;
    const int count = RarListMembers(source, &list);
    EXPECT_EQ(count, static_cast<int>(list.size()));
    std::vector<std::string> names;
    for (const RarEntry& e : list)
      names.push_back(e.name);
    return names;
  }
  // The bytes produced, or "FAILED".
  std::string Extract(const std::string& bytes, const std::string& name,
                      uint32_t maxUnpacked = kNoCap) {
    MemoryByteSource source(bytes);
    RarExtraction x;
    if (!reader.ExtractMember(source, name, maxUnpacked, &x)) {
      EXPECT_EQ(x.buffer, nullptr);
      return "FAILED";
    }
    return std::string(reinterpret_cast<const char*>(x.buffer.get()), x.length);
  }

  RarReader reader;
};

TEST_F(RarReaderTest, ListingFollowsTheMarkerHeaderAndBlockRules) {
  const std::string rom = RarFileBlock(Stored("rom.z64", "ROM"));
  const std::string other = RarFileBlock(Stored("b.txt", "B"));
  // Packed sizes that put the next block at the block start (2^32 - header size), or, read as a
  // signed 32-bit sum, before it (2^31).
  RarMemberSpec wrapping = Stored("wrap.bin", "");
  wrapping.unpackedSize = 1;
  std::string backToStart = RarFileBlock(wrapping);  // no data: the block is its header
  backToStart[7] = static_cast<char>(0x100 - backToStart.size());
  backToStart[8] = backToStart[9] = backToStart[10] = '\xFF';
  std::string negative = backToStart;
  negative[7] = negative[8] = negative[9] = '\0';
  negative[10] = '\x80';
  std::string tiny = other;
  tiny[5] = 6;  // header size 6
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"two members", RarStart(0) + rom + other, {"rom.z64", "b.txt"}},
      {"alternative marker", "Keltra!" + RarStart(0).substr(7) + rom, {"rom.z64"}},
      {"unknown marker: the walk starts at offset 7", "NotRar!" + rom, {"rom.z64"}},
      {"main header of 20 bytes", RarStart(0, 20) + rom, {"rom.z64"}},
      {"main header cut short", RarStart(0).substr(0, 19), {}},
      {"file of 6 bytes", std::string("Rar!\x1a\x07", 6), {}},
      {"sub-blocks are passed over",
       RarStart(0) + RarSubBlock() + rom + RarSubBlock() + other,
       {"rom.z64", "b.txt"}},
      {"header size below 7 ends the list", RarStart(0) + rom + tiny + other, {"rom.z64"}},
      {"next block at the block start", RarStart(0) + rom + backToStart + other, {"rom.z64"}},
      {"next block before the block start", RarStart(0) + rom + negative + other, {"rom.z64"}},
      {"name cut at a zero byte",
       RarStart(0) + RarFileBlock(Stored(std::string("ab\0cd", 5), "")),
       {"ab"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Names(c.bytes), c.names) << c.what;
  }
  EXPECT_EQ(Names(""), std::vector<std::string>{});
}

TEST_F(RarReaderTest, ALongNameIsListedAsIts259FirstBytes) {
  const std::string name(300, 'n');
  const std::string bytes = RarStart(0) + RarFileBlock(Stored(name, "x"));
  MemoryByteSource source(bytes);
  RarMemberList list;
  ASSERT_EQ(RarListMembers(source, &list), 1);
  EXPECT_EQ(list[0].name, name.substr(0, 259));
  EXPECT_EQ(list[0].nameSize, 259);
  RarFreeMembers(&list);
  EXPECT_TRUE(list.empty());
}

// An archive of many tiny members lists the first 65,535 only, so that its listing is capped
// whatever the file's size.
TEST_F(RarReaderTest, TheListingIsCapped) {
  std::string bytes = RarStart(0);
  const std::string block = RarFileBlock(Stored("m", ""));
  for (size_t i = 0; i < kMaxRarMembers + 10; ++i)
    bytes += block;
  MemoryByteSource source(bytes);
  RarMemberList list;
  EXPECT_EQ(RarListMembers(source, &list), static_cast<int>(kMaxRarMembers));
}

TEST_F(RarReaderTest, ExtractionFollowsTheNameVersionAndSizeRules) {
  RarMemberSpec v13 = Stored("v13.bin", "thirteen");
  v13.version = 13;
  RarMemberSpec v29 = Stored("v29.bin", "twentynine");
  v29.version = 29;
  RarMemberSpec v12 = Stored("v12.bin", "twelve");
  v12.version = 12;
  RarMemberSpec shortStored = Stored("short.bin", "abc");
  shortStored.unpackedSize = 10;
  const std::string plain = RarStart(0) + RarFileBlock(Stored("sub\\rom.z64", "first")) +
                            RarFileBlock(Stored("SUB/ROM.Z64", "second")) + RarFileBlock(v13) +
                            RarFileBlock(v29) + RarFileBlock(Stored("last.bin", "last")) +
                            RarFileBlock(shortStored) + RarSubBlock() +
                            RarFileBlock(Stored("after.bin", "after"));
  // In a solid archive a member's version gate applies to every member after it too.
  const std::string solid = RarStart(0x0008) + RarFileBlock(Stored("a.bin", "a")) +
                            RarFileBlock(v12) + RarFileBlock(Stored("c.bin", "c"));
  const std::string nonSolid = RarStart(0) + RarFileBlock(Stored("a.bin", "a")) +
                               RarFileBlock(v12) + RarFileBlock(Stored("c.bin", "c"));
  struct Case {
    const std::string* archive;
    const char* name;
    uint32_t maxUnpacked;
    std::string expected;
  };
  const Case cases[] = {
      {&plain, "Sub_Rom.z64", kNoCap, "first"},  // both members match: the first wins
      {&plain, "SUB/ROM.Z64", kNoCap, "first"},
      {&plain, "v13.bin", kNoCap, "thirteen"},
      {&plain, "v29.bin", kNoCap, "FAILED"},
      {&plain, "last.bin", kNoCap, "last"},  // behind a member of version 29, not solid
      {&plain, "last.bin", 3, "FAILED"},     // above the size cap
      {&plain, "last.bin", 4, "last"},
      {&plain, "short.bin", kNoCap, "FAILED"},  // stored, fewer bytes than announced
      {&plain, "after.bin", kNoCap, "after"},   // behind a sub-block
      {&plain, "missing.bin", kNoCap, "FAILED"},
      {&solid, "a.bin", kNoCap, "a"},
      {&solid, "c.bin", kNoCap, "FAILED"},
      {&nonSolid, "c.bin", kNoCap, "c"},
  };
  // Every member is listed, whatever its version.
  EXPECT_EQ(Names(plain),
            (std::vector<std::string>{"sub\\rom.z64", "SUB/ROM.Z64", "v13.bin", "v29.bin",
                                      "last.bin", "short.bin", "after.bin"}));
  for (const Case& c : cases) {
    EXPECT_EQ(Extract(*c.archive, c.name, c.maxUnpacked), c.expected)
        << c.name << " cap " << c.maxUnpacked;
  }
}

// A member that cannot be unpacked fails its extraction, and the status names the fault and the
// member it concerns; an encrypted member's data is never read as if it were plain.
TEST_F(RarReaderTest, AMemberThatCannotBeUnpackedSaysWhy) {
  auto with = [](RarMemberSpec m, int version, int method, int flags = 0x8000) {
    m.version = static_cast<uint8_t>(version);
    m.method = static_cast<uint8_t>(method);
    m.flags = static_cast<uint16_t>(flags);
    return m;
  };
  const RarMemberSpec plain = Stored("m.bin", "data");
  RarMemberSpec shortStored = plain;
  shortStored.unpackedSize = 10;
  struct Case {
    const char* what;
    std::string archive;
    RarFault fault;  // kNone: extracted whole
    const char* member;
  } cases[] = {
      {"encrypted stored", RarStart(0) + RarFileBlock(with(plain, 20, 0x30, 0x8004)),
       RarFault::kEncrypted, "m.bin"},
      {"version 29", RarStart(0) + RarFileBlock(with(plain, 29, 0x30)), RarFault::kUnpackVersion,
       "m.bin"},
      {"version 12", RarStart(0) + RarFileBlock(with(plain, 12, 0x33)), RarFault::kUnpackVersion,
       "m.bin"},
      // 1.5 and 1.3 name the older algorithm: compressed members of theirs are not decoded, while
      // stored ones are plain bytes in any version of the range.
      {"version 15 compressed", RarStart(0) + RarFileBlock(with(plain, 15, 0x33)),
       RarFault::kUnpackVersion, "m.bin"},
      {"version 13 compressed", RarStart(0) + RarFileBlock(with(plain, 13, 0x35)),
       RarFault::kUnpackVersion, "m.bin"},
      {"version 15 stored", RarStart(0) + RarFileBlock(with(plain, 15, 0x30)), RarFault::kNone, ""},
      {"method 0x36", RarStart(0) + RarFileBlock(with(plain, 20, 0x36)), RarFault::kUnknownMethod,
       "m.bin"},
      {"method 0x2f", RarStart(0) + RarFileBlock(with(plain, 20, 0x2f)), RarFault::kUnknownMethod,
       "m.bin"},
      {"stored short", RarStart(0) + RarFileBlock(shortStored), RarFault::kDamagedData, "m.bin"},
      // In a solid archive the fault of a member ahead stops the wanted one, and is its own.
      {"solid, encrypted ahead",
       RarStart(0x0008) + RarFileBlock(with(Stored("a.bin", "a"), 20, 0x30, 0x8004)) +
           RarFileBlock(plain),
       RarFault::kEncrypted, "a.bin"},
      {"not solid, encrypted ahead",
       RarStart(0) + RarFileBlock(with(Stored("a.bin", "a"), 20, 0x30, 0x8004)) +
           RarFileBlock(plain),
       RarFault::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryByteSource source(c.archive);
    RarExtraction x;
    const bool extracted = reader.ExtractMember(source, "m.bin", kNoCap, &x);
    EXPECT_EQ(x.status.fault, c.fault);
    EXPECT_EQ(x.status.member.name, c.member);
    if (c.fault == RarFault::kNone) {
      ASSERT_TRUE(extracted);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(x.buffer.get()), x.length), "data");
    } else {
      EXPECT_FALSE(extracted);
      EXPECT_EQ(x.buffer, nullptr);
    }
  }
}

// A compressed member whose stream ends early unpacks short and is damaged; the window a failed
// extraction leaves does not spoil the next one.
TEST_F(RarReaderTest, ACompressedMemberCutShortIsDamaged) {
  std::string bytes = testing::ReadFile(std::string(VORN_TESTDATA_DIR) + "/rar/zxtune-test_v2.rar");
  ASSERT_FALSE(bytes.empty());
  // p3.bin's packed size cut to half: its stream stops halfway through the member.
  MemoryByteSource whole(bytes);
  RarMemberList list;
  ASSERT_EQ(RarListMembers(whole, &list), 7);
  const std::string header = std::string("p3.bin");
  const size_t at = bytes.find(header) - 32;
  std::string cut = bytes;
  cut[at + 7 + 1] = static_cast<char>((list[3].packedSize / 2) >> 8);
  cut[at + 7] = static_cast<char>(list[3].packedSize / 2);
  // The packed size also places the next block; the member is the one extracted, so that does
  // not matter here.
  MemoryByteSource source(cut);
  RarExtraction x;
  EXPECT_FALSE(reader.ExtractMember(source, "p3.bin", kNoCap, &x));
  EXPECT_EQ(x.status.fault, RarFault::kDamagedData);
  EXPECT_EQ(x.status.member.name, "p3.bin");
  MemoryByteSource again(bytes);
  ASSERT_TRUE(reader.ExtractMember(again, "p3.bin", kNoCap, &x));
  EXPECT_EQ(crc32(0, x.buffer.get(), x.length), 0x10751abau);
}

// A sub-block with data (extended attributes) before the first file header, as RAR 2.x writes
// one, is passed over by its size like one between members: the archive's members are listed
// and extracted.
TEST_F(RarReaderTest, SubBlocksWithDataArePassedOverBySize) {
  std::string archive = testing::BuildStoredRar({{"a.z64", "first"}, {"b.z64", "second"}});
  const std::string attributes = testing::BuildRarSubBlock(std::string(300, '\x77'));
  const size_t second = archive.find("b.z64") - 32;
  archive.insert(second, attributes);
  archive.insert(testing::kRarFirstBlock, attributes);
  EXPECT_EQ(Names(archive), (std::vector<std::string>{"a.z64", "b.z64"}));
  EXPECT_EQ(Extract(archive, "a.z64"), "first");
  EXPECT_EQ(Extract(archive, "b.z64"), "second");
}

// A solid member ahead of the wanted one announces 2^31 - 1 bytes on 40 packed bytes: decoding
// stops once those are used up, and the extraction of the next member does not wait for it.
TEST_F(RarReaderTest, AHugeSolidMemberAheadOnTinyDataTakesNoTime) {
  testing::RarBitWriter s;
  testing::WriteUniformLzTables(s);
  RarMemberSpec huge;
  huge.name = "huge.bin";
  huge.data = s.bytes().substr(0, 40);
  huge.unpackedSize = 0x7FFFFFFF;
  huge.method = 0x33;
  const std::string archive =
      RarStart(0x0008) + RarFileBlock(huge) + RarFileBlock(Stored("small.bin", "small"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Extract(archive, "small.bin"), "small");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Extract(archive, "huge.bin"), "FAILED");  // above the cap: nothing allocated
}

// The manifest's member tables: the oracle for listing and extraction.
struct ManifestMember {
  std::string name;
  int version = 0;
  int method = 0;
  int flags = 0;
  uint32_t packed = 0;
  uint32_t unpacked = 0;
  uint32_t crc = 0;
  bool encrypted = false;
};
struct ManifestArchive {
  std::string file;
  std::vector<ManifestMember> members;
};

std::vector<ManifestArchive> ReadManifest() {
  std::ifstream in(std::string(VORN_TESTDATA_DIR) + "/rar/MANIFEST.md");
  std::vector<ManifestArchive> archives;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) {
      archives.push_back({line.substr(3, line.find(' ', 3) - 3), {}});
    } else if (line.rfind("| `", 0) == 0 && !archives.empty()) {
      std::vector<std::string> cells;
      std::stringstream row(line.substr(1));
      std::string cell;
      while (std::getline(row, cell, '|')) {
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells.push_back(cell);
      }
      ManifestMember m;
      m.name = cells[0].substr(1, cells[0].size() - 2);
      m.version = std::stoi(cells[1]);
      m.method = std::stoi(cells[2], nullptr, 16);
      m.flags = std::stoi(cells[3], nullptr, 16);
      m.packed = static_cast<uint32_t>(std::stoul(cells[4]));
      m.unpacked = static_cast<uint32_t>(std::stoul(cells[5]));
      m.crc = static_cast<uint32_t>(std::stoul(cells[6], nullptr, 16));
      m.encrypted = cells.size() > 7 && cells[7] == "yes";
      archives.back().members.push_back(m);
    }
  }
  return archives;
}

// A test archive, read from its file as a run reads one.
std::unique_ptr<ByteSource> Fixture(Platform& platform, const std::string& file) {
  return OpenFileSource(platform,
                        testing::WindowsForm(std::string(VORN_TESTDATA_DIR) + "/rar/" + file));
}

TEST(RarFixtures, ListingsMatchTheManifest) {
  const std::vector<ManifestArchive> archives = ReadManifest();
  ASSERT_EQ(archives.size(), 15u);
  std::unique_ptr<Platform> platform = MakeSystemPlatform();
  for (const ManifestArchive& archive : archives) {
    SCOPED_TRACE(archive.file);
    std::unique_ptr<ByteSource> bytes = Fixture(*platform, archive.file);
    ASSERT_NE(bytes, nullptr);
    RarMemberList list;
    ASSERT_EQ(RarListMembers(*bytes, &list), static_cast<int>(archive.members.size()));
    for (size_t i = 0; i < list.size(); ++i) {
      const ManifestMember& m = archive.members[i];
      // A Unicode name (flag 0x0200) is stored after the 8-bit one and a zero byte; the reader
      // keeps the 8-bit part, here four '?' for the Cyrillic letters.
      EXPECT_EQ(list[i].name, m.flags & 0x0200 ? "????.txt" : m.name);
      EXPECT_EQ(list[i].unpackVersion, m.version);
      EXPECT_EQ(list[i].method, m.method);
      EXPECT_EQ(list[i].packedSize, m.packed);
      EXPECT_EQ(list[i].unpackedSize, m.unpacked);
      EXPECT_EQ(list[i].fileCrc, m.crc);
    }
  }
}

// Every member of unpack version 20, and every stored member, comes out exactly (size and CRC-32)
// unless it is encrypted, which is refused unread; a file comment between the name and the data is
// passed over. Compressed version 15 members, of the RAR 1.5 algorithm, are refused. A member
// named as an earlier one in another case comes out as that one.
TEST(RarFixtures, EveryMemberExtractsAsTheManifestSays) {
  std::unique_ptr<Platform> platform = MakeSystemPlatform();
  RarReader reader;
  int exact = 0;
  for (const ManifestArchive& archive : ReadManifest()) {
    for (const ManifestMember& listed : archive.members) {
      SCOPED_TRACE(archive.file + " " + listed.name);
      std::unique_ptr<ByteSource> bytes = Fixture(*platform, archive.file);
      ASSERT_NE(bytes, nullptr);
      RarMemberList list;
      ASSERT_GT(RarListMembers(*bytes, &list), 0);
      std::string name;
      for (const RarEntry& e : list) {
        if (e.fileCrc == listed.crc && e.packedSize == listed.packed &&
            e.unpackedSize == listed.unpacked) {
          name = e.name;
        }
      }
      size_t first = 0;
      while (NormalizeRarName(list[first].name) != NormalizeRarName(name))
        ++first;
      const ManifestMember& m = archive.members[first];
      RarExtraction x;
      const bool ok = reader.ExtractMember(*bytes, name, kNoCap, &x);
      if (m.encrypted) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(x.status.fault, RarFault::kEncrypted);
      } else if (m.version == 20 || m.method == 0x30) {
        ASSERT_TRUE(ok);
        EXPECT_EQ(x.length, m.unpacked);
        EXPECT_EQ(crc32(0, x.buffer.get(), x.length), m.crc);
        ++exact;
      } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(x.status.fault, RarFault::kUnpackVersion);
      }
    }
  }
  EXPECT_EQ(exact, 38);
}

// What an extraction gave: its size, its length and the bytes produced, or "FAILED".
std::string Outcome(bool extracted, const RarExtraction& x) {
  if (!extracted) return "FAILED";
  return std::to_string(x.size) + " " + std::to_string(x.length) + " " +
         std::string(reinterpret_cast<const char*>(x.buffer.get()), x.length);
}

// A reader that remembers its source takes each extraction up where the last one left off, or
// starts again from the archive start: either way it gives what a new reader gives from the
// start. The members are asked for in order, then a missing one, then backwards (each before the
// last one extracted), then in order again with one of them over the size cap. In order, a solid
// archive is decoded once.
TEST(RarFixtures, ExtractionsThatTakeUpTheWalkGiveWhatExtractionsFromTheStartGive) {
  std::unique_ptr<Platform> platform = MakeSystemPlatform();
  for (const ManifestArchive& archive : ReadManifest()) {
    SCOPED_TRACE(archive.file);
    std::unique_ptr<ByteSource> bytes = Fixture(*platform, archive.file);
    ASSERT_NE(bytes, nullptr);
    RarMemberList list;
    ASSERT_GT(RarListMembers(*bytes, &list), 0);
    std::vector<std::pair<std::string, uint32_t>> steps;  // name, size cap
    for (const RarEntry& e : list)
      steps.emplace_back(e.name, kNoCap);
    steps.emplace_back("missing.bin", kNoCap);
    for (auto e = list.rbegin(); e != list.rend(); ++e)
      steps.emplace_back(e->name, kNoCap);
    for (size_t i = 0; i < list.size(); ++i) {
      const bool capped = i == list.size() / 2 && list[i].unpackedSize > 0;
      steps.emplace_back(list[i].name, capped ? list[i].unpackedSize - 1 : kNoCap);
    }

    RarReader reader;
    reader.Remember(*bytes);
    for (const auto& [name, cap] : steps) {
      RarExtraction x;
      const bool extracted = reader.ExtractMember(*bytes, name, cap, &x);
      RarReader fresh;
      std::unique_ptr<ByteSource> again = Fixture(*platform, archive.file);
      RarExtraction y;
      const bool freshExtracted = fresh.ExtractMember(*again, name, cap, &y);
      EXPECT_EQ(Outcome(extracted, x), Outcome(freshExtracted, y)) << name << " cap " << cap;
    }
  }
}

std::string FixtureBytes(const std::string& file) {
  return testing::ReadFile(std::string(VORN_TESTDATA_DIR) + "/rar/" + file);
}

// A solid archive read in order gives the bytes of the same members in a non-solid one. An
// extraction from another source ends the remembering, as Forget does: a source then made at
// the same address, here a solid archive after a non-solid one, is read from its start.
TEST(RarFixtures, ASolidArchiveReadInOrderGivesWhatItsNonSolidTwinGives) {
  const std::string solid = FixtureBytes("solid-images.rar");
  const std::string plain = FixtureBytes("plain-images.rar");
  const std::string other = FixtureBytes("solid-tables-end.rar");
  const char* const names[] = {"img1.z64", "notes.txt", "img2.z64", "IMG2.Z64", "img3.z64"};
  MemoryByteSource solidSource(solid);
  MemoryByteSource plainSource(plain);
  RarReader solidReader;
  RarReader plainReader;
  solidReader.Remember(solidSource);
  plainReader.Remember(plainSource);
  for (const char* name : names) {
    RarExtraction x;
    RarExtraction y;
    const bool fromSolid = solidReader.ExtractMember(solidSource, name, kNoCap, &x);
    const bool fromPlain = plainReader.ExtractMember(plainSource, name, kNoCap, &y);
    EXPECT_EQ(Outcome(fromSolid, x), Outcome(fromPlain, y)) << name;
    EXPECT_TRUE(fromSolid) << name;
  }

  // img3.z64 is mostly matches into img1.z64: read with the window of another stream, or
  // without the one before it, it comes out wrong.
  const auto img3Crc = [](RarReader& reader, ByteSource& source) {
    RarExtraction x;
    if (!reader.ExtractMember(source, "img3.z64", kNoCap, &x)) return 0ul;
    return crc32(0, x.buffer.get(), x.length);
  };
  constexpr unsigned long kImg3Crc = 0xfe4d8bf3;
  RarReader reader;
  MemoryByteSource otherSource(other);
  RarExtraction x;
  reader.Remember(solidSource);
  ASSERT_TRUE(reader.ExtractMember(solidSource, "img2.z64", kNoCap, &x));
  ASSERT_TRUE(reader.ExtractMember(otherSource, "solid2.bin", kNoCap, &x));
  EXPECT_EQ(img3Crc(reader, solidSource), kImg3Crc);

  std::optional<MemoryByteSource> source;
  source.emplace(plain);
  reader.Remember(*source);
  ASSERT_TRUE(reader.ExtractMember(*source, "img1.z64", kNoCap, &x));
  reader.Forget();
  source.emplace(solid);
  EXPECT_EQ(img3Crc(reader, *source), kImg3Crc);
}

}  // namespace
}  // namespace vorn
