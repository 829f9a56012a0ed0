// End to end: archives whose members are damaged or cannot be unpacked, beside archives that
// only looked unreadable before (ZIP64 records, a RAR sub-block first), in renaming, list and
// scan runs, compared byte for byte: the screen, the archive error log and the resulting tree.
#include <gtest/gtest.h>

#include "e2e/e2e_support.h"
#include "ident/catalogue.h"
#include "support/rar_bit_writer.h"
#include "support/rar_builder.h"
#include "support/synth_image.h"
#include "support/zip_builder.h"

// Its own namespace: the suite is built as one unit with the other end-to-end files.
namespace vorn::testing::damage_e2e {
namespace {

constexpr char kSnow[] = "1080 Snowboarding (E) [!]";

std::string Fixture(const std::string& relative) {
  return ReadFile(std::string(VORN_TESTDATA_DIR) + "/" + relative);
}

// A fixture's first occurrence of a text replaced by another of the same length.
std::string Patched(std::string bytes, const std::string& from, const std::string& to) {
  bytes.replace(bytes.find(from), to.size(), to);
  return bytes;
}

// A RAR file header's stored CRC-32 (at 16 in the header) set to another value.
std::string WithStoredCrc(std::string rar, const std::string& member, uint32_t crc) {
  PutLe32(&rar, rar.find(member) - 32 + 16, crc);
  return rar;
}

// An image the catalogue does not know, and a copy of it with one byte changed.
const std::string kImage = MakeImage(ImageSpec{65536, "DAMAGE TEST", {'D', 'T'}, 'E', 0, 3});
const std::string kDamaged = Flipped(kImage, 40000);

class DamageEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ZipMember stored("image.z64", kImage, false);
    stored.rawData = kDamaged;
    box_.WriteColl("zip-stored.zip", BuildZip({stored}));
    ZipMember blocks("image.z64", kImage);
    blocks.rawData = StoredDeflateBlocks(kDamaged);
    box_.WriteColl("zip-blocks.zip", BuildZip({blocks}));
    RarMember rarStored{"image.z64", kDamaged};
    rarStored.fileCrc = Crc32Of(kImage);
    box_.WriteColl("rar-stored.rar", BuildStoredRar({rarStored}));
    RarMember rarShort{"image.z64", kImage};
    rarShort.unpackedSize = 65536 + 2;
    box_.WriteColl("rar-short.rar", BuildStoredRar({rarShort}));
    // Compressed members whose stored CRC-32 no longer matches what they decode to.
    box_.WriteColl("rar-lz.rar",
                   WithStoredCrc(Fixture("rar/wrap-1536KiB.rar"), "wrap.bin", 0x12345678));
    box_.WriteColl("rar-audio.rar",
                   WithStoredCrc(Fixture("rar/audio4-block4096.rar"), "audio4.bin", 0x12345678));
    // Members that cannot be unpacked: image names given to real archives' members.
    box_.WriteColl("rar-encrypted.rar", Patched(Fixture("rar/junrar-rar20-password-stored.rar"),
                                                "SECRET.TXT", "SECRET.Z64"));
    box_.WriteColl("rar-v15.rar",
                   Patched(Fixture("rar/rarfile-rar15-comment.rar"), "FILE1.TXT", "FILE1.Z64"));
    RarMemberSpec method;
    method.name = "image.z64";
    method.data = kImage;
    method.unpackedSize = 65536;
    method.method = 0x36;
    method.crc = Crc32Of(kImage);
    box_.WriteColl("rar-method.rar", RarStart(0) + RarFileBlock(method));
    // Readable now: a known image behind a sub-block, and ZIP64 archives.
    ImageSpec snow;
    snow.size = 65536;
    std::string subBlockFirst =
        BuildStoredRar({{"snow.z64", MakeCatalogueImage(CatalogueRowNamed(kSnow), snow)}});
    subBlockFirst.insert(kRarFirstBlock, BuildRarSubBlock("extended attributes"));
    box_.WriteColl("rar-subblock.rar", subBlockFirst);
    box_.WriteColl("zip64-fz.zip", Fixture("zip/zip64-info-zip-fz.zip"));
    box_.WriteColl("zip64-python.zip", Fixture("zip/zip64-python.zip"));
  }

  ProgramSandbox box_;
};

// What every run says of the damaged archives, in the walk's order, and what it logs of them.
std::string ScreenLines() {
  return "unrar: error unpacking rar-audio.rar\n"
         "unrar: error unpacking rar-encrypted.rar\n"
         "unrar: error unpacking rar-lz.rar\n"
         "unrar: error unpacking rar-method.rar\n"
         "unrar: error unpacking rar-short.rar\n"
         "unrar: error unpacking rar-stored.rar\n";
}
std::string ZipScreenLines() {
  return "Error in zipfile zip-blocks.zip\nThe zipfile seems to be corrupt, please check it\n"
         "Error in zipfile zip-stored.zip\nThe zipfile seems to be corrupt, please check it\n";
}
std::string LogLines() {
  const std::string pair =
      "(stored " + Hex(Crc32Of(kImage)) + ", unpacked " + Hex(Crc32Of(kDamaged)) + ")";
  return "unrar: error unpacking rar-audio.rar: audio4.bin: bad CRC-32 (stored 12345678, "
         "unpacked 07ce9ec7)\n"
         "unrar: error unpacking rar-encrypted.rar: SECRET.Z64: encrypted\n"
         "unrar: error unpacking rar-lz.rar: wrap.bin: bad CRC-32 (stored 12345678, "
         "unpacked 0031851c)\n"
         "unrar: error unpacking rar-method.rar: image.z64: unknown method 0x36\n"
         "unrar: error unpacking rar-short.rar: image.z64: damaged data\n"
         "unrar: error unpacking rar-stored.rar: image.z64: bad CRC-32 " +
         pair + "\n" +
         "unrar: error unpacking rar-v15.rar: FILE1.Z64: unpack version 15\n"
         "Error in zipfile zip-blocks.zip: Bad CRC-32 in image.z64 " +
         pair + "\n" + "Error in zipfile zip-stored.zip: Bad CRC-32 in image.z64 " + pair + "\n";
}
const char kScanning[] = "Scanning .\\*.v64.z64.n64.rom.jap.usa.pal.bin.u64\n";

// A renaming run reports every damaged member, in quiet runs too, renames none of their
// archives and adds no "Error reading" line; the known image behind a sub-block is renamed.
TEST_F(DamageEndToEnd, RenameReportsDamagedMembersAndLeavesTheirArchives) {
  RunResult r = box_.Run({"rename", "quiet"});
  EXPECT_NE(
      r.out.find(StatsLine() + kScanning + ScreenLines() + "unrar: error unpacking rar-v15.rar\n" +
                 ZipScreenLines() + "You are missing 1335 of "),
      std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Error reading"), std::string::npos);
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(box_.ReadText("coll/Vorn_RAR.txt"), LogLines());
  EXPECT_EQ(box_.CollTree(), (std::vector<std::string>{
                                 "N64Have.txt",
                                 "N64Miss-groupinfo.txt",
                                 "N64Miss.txt",
                                 "N64Ren/",
                                 "N64Ren/1080 Snowboarding (E) [!].rar",
                                 "Vorn_RAR.txt",
                                 "rar-audio.rar",
                                 "rar-encrypted.rar",
                                 "rar-lz.rar",
                                 "rar-method.rar",
                                 "rar-short.rar",
                                 "rar-stored.rar",
                                 "rar-v15.rar",
                                 "zip-blocks.zip",
                                 "zip-stored.zip",
                                 "zip64-fz.zip",
                                 "zip64-python.zip",
                             }));
}

// A list run reads every member whose stored CRC-32 the catalogue does not know, so it reports
// the same members; the one image it has is the sound one behind the sub-block.
TEST_F(DamageEndToEnd, ListReportsDamagedMembersAndCountsNone) {
  RunResult r = box_.Run({"list"});
  EXPECT_NE(
      r.out.find(StatsLine() + kScanning + ScreenLines() + "unrar: error unpacking rar-v15.rar\n" +
                 ZipScreenLines() + "You are missing 1335 of "),
      std::string::npos)
      << r.out;
  EXPECT_EQ(box_.ReadText("coll/Vorn_RAR.txt"), LogLines());
  EXPECT_NE(r.out.find("You have 1 of "), std::string::npos);
}

// A scan lists the images of the archives that are readable now, and no damaged member.
TEST_F(DamageEndToEnd, ScanListsNoDamagedMember) {
  RunResult r = box_.Run({"scan"});
  const std::string subBlock = "\"75a21679 b0256101 rar-rar-subblock.rar -snow (L-00065536)\",\n";
  const std::string zip64 = "\"258ebf60 7b399f97 game (L-00065536)\",\n";
  const size_t at = r.out.find(StatsLine() + kScanning);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(at), StatsLine() + kScanning + ScreenLines() + subBlock +
                                  "unrar: error unpacking rar-v15.rar\n" + ZipScreenLines() +
                                  zip64 + zip64);
  EXPECT_EQ(box_.ReadText("coll/Vorn_RAR.txt"), LogLines());
  EXPECT_EQ(box_.ReadText("coll/N64Scan.txt"), subBlock + zip64 + zip64);
}

}  // namespace
}  // namespace vorn::testing::damage_e2e
