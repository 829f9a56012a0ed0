// Images inside ZIP, RAR and 7z archives: which members are identified, by what, under which name,
// what a renaming run says of archives it will not rename, and how the readers' failures are
// shown and logged. The archives are written by the tests' own builders.
#include "walk/archive_members.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/output_files.h"
#include "ident/catalogue.h"
#include "ident/identify.h"
#include "support/rar_builder.h"
#include "support/sevenzip_builder.h"
#include "support/synth_image.h"
#include "support/test_context.h"
#include "support/zip_builder.h"
#include "walk/dispatch.h"

namespace vorn {
namespace {

using testing::BuildSevenZip;
using testing::BuildStoredRar;
using testing::BuildZip;
using testing::RarMember;
using testing::ScopedCurrentDir;
using testing::SevenZipEntry;
using testing::SevenZipLayout;
using testing::SevenZipMethod;
using testing::TempDir;
using testing::TestContext;
using testing::ZipMember;

std::string Known(int row, uint32_t seed = 1) {
  testing::ImageSpec layout;
  layout.size = 65536;
  layout.seed = seed;
  return testing::MakeCatalogueImage(row, layout);
}

std::string Unknown(uint32_t seed) {
  return testing::MakeImage(testing::ImageSpec{65536, "UNKNOWN", {'U', 'N'}, 'E', 0, seed});
}

// The scan listing's line for an image under a name.
std::string ListingLine(const std::string& image, const std::string& name) {
  char text[300];
  std::snprintf(text, sizeof text, "\"%08x %08x %s\",\n", testing::Crc32Of(image),
                testing::Crc32OfPairSwapped(image), name.c_str());
  return text;
}

class ArchiveMembersTest : public ::testing::Test {
 protected:
  ArchiveMembersTest() : cd_(dir_.path()) {
    t_->startDirectory = dir_.windowsPath();
    t_->programDirectory = dir_.windowsPath() + "\\";
    BuildCatalogueTally(Catalogue::BuiltIn(), &t_->tally);
    BindZlib(t_->platform, VORN_ZLIB_NAME, &t_->zlib);
    EXPECT_TRUE(EnsureCapacity(t_.ctx(), kInitialImageCapacity));
    snow_ = testing::CatalogueRowNamed("1080 Snowboarding (E) [!]");
    winks_ = testing::CatalogueRowNamed("40 Winks (U) (Piko Interactive) [!]");
  }
  ~ArchiveMembersTest() override { ReleaseZlib(t_->platform, &t_->zlib); }

  // Writes the archive and hands it to the dispatcher as the walk would.
  void Run(const std::string& name, const std::string& bytes) {
    dir_.Write(name, bytes);
    Dispatch(t_.ctx(), name, static_cast<uint32_t>(bytes.size()));
  }
  std::string Listing() {
    if (t_->scanListingFile != nullptr) std::fflush(t_->scanListingFile);
    return dir_.ReadText("N64Scan.txt");
  }
  std::string ErrorLog(const std::string& name) {
    if (t_->archiveErrorLog != nullptr) std::fflush(t_->archiveErrorLog);
    return dir_.ReadText(name);
  }
  int Have(int row) { return t_->tally[row].sessionCount; }

  TempDir dir_;
  ScopedCurrentDir cd_;
  TestContext t_;
  int snow_ = -1;
  int winks_ = -1;
};

TEST_F(ArchiveMembersTest, ScanIdentifiesEveryImageMemberUnderItsMemberName) {
  t_->options.scanMode = 1;
  t_->options.quietMode = 1;
  Run("x.zip", BuildZip({ZipMember("game.z64", Unknown(1), false),
                         ZipMember("DIR/GAME.V64", Unknown(2)), ZipMember("readme.txt", "hi")}));
  Run("y.rar", BuildStoredRar({{"sub\\rom.n64", Unknown(3)}, {"notes.txt", "text"}}));
  Run("w.zip", BuildZip({testing::ZstdMember("zstd.z64", Unknown(6))}));
  Run("z.7z", BuildSevenZip({{"saves", "", true},
                             {"a/one.z64", Unknown(4)},
                             {"notes.txt", "text"},
                             {"two.v64", Unknown(5)}}));
  Run("c.7z", BuildSevenZip({{"stored.z64", Unknown(7)}}, {SevenZipMethod::kCopy}));
  auto line = [](uint32_t seed, const std::string& name) {
    return ListingLine(Unknown(seed), name);
  };
  EXPECT_EQ(Listing(), line(1, "game") + line(2, "DIR/GAME") + line(3, "rar-y.rar -sub\\rom") +
                           line(6, "zstd") + line(4, "7z-z.7z -a/one") + line(5, "7z-z.7z -two") +
                           line(7, "7z-c.7z -stored"));
  EXPECT_EQ(t_.out(), "");
}

// A sub-block (extended attributes) before the first file header no longer hides the members.
TEST_F(ArchiveMembersTest, ARarArchiveWithASubBlockFirstYieldsItsMembers) {
  t_->options.scanMode = 1;
  t_->options.quietMode = 1;
  std::string rar = BuildStoredRar({{"rom.z64", Unknown(6)}});
  rar.insert(testing::kRarFirstBlock, testing::BuildRarSubBlock("EA data"));
  Run("s.rar", rar);
  EXPECT_EQ(Listing(), ListingLine(Unknown(6), "rar-s.rar -rom"));
  EXPECT_EQ(t_.out(), "");
}

// The stored checksum stands for a member the catalogue knows: such a member is never
// unpacked, so damaged packed bytes go unnoticed, in list runs and in renaming runs alike.
TEST_F(ArchiveMembersTest, AKnownStoredChecksumIsNeverUnpacked) {
  const std::string image = Known(snow_);
  ZipMember zipped("snow.z64", image);
  zipped.rawData = std::string(100, '\xff');  // not a deflate stream
  RarMember rarred{"snow.z64", std::string(image.size(), '\0')};
  rarred.fileCrc = testing::Crc32Of(image);
  std::string gz = testing::Gzip(image);
  for (size_t i = 10; i < gz.size() - 8; ++i)
    gz[i] = '\xff';  // the trailer is left whole

  // Stored bytes of zeros, and in a solid block after a member whose data is not an LZMA2
  // stream at all; a renaming run takes the one image by its CRC, a list run both.
  const SevenZipEntry zeros{"snow.z64", std::string(image.size(), '\0'), false,
                            testing::Crc32Of(image)};
  std::string lzma2 = BuildSevenZip({{"snow.z64", image}}, {});
  const size_t data = 32;  // the packed stream follows the signature header
  for (size_t i = data; i < data + 64; ++i) lzma2[i] = '\xff';

  t_->options.listMode = 1;
  t_->options.renameMode = 1;
  Run("a.zip", BuildZip({zipped}));
  Run("b.rar", BuildStoredRar({rarred}));
  Run("c.z64.gz", gz);
  Run("d.7z", BuildSevenZip({zeros}, {SevenZipMethod::kCopy}));
  Run("e.7z", lzma2);
  EXPECT_EQ(Have(snow_), 5);
  EXPECT_EQ(t_.out(), "");
  EXPECT_EQ(t_.err(), "");
}

TEST_F(ArchiveMembersTest, ListRunsReadMembersWhoseChecksumIsUnknown) {
  t_->options.listMode = 1;
  t_->options.renameMode = 1;
  // A byte-swapped image: its stored CRC is the catalogue's second column of nothing, yet its
  // bytes identify it.
  const std::string swapped = testing::ToOrder(Known(winks_), testing::ByteOrder::kWordSwapped);
  Run("w.zip", BuildZip({ZipMember("w.n64", swapped)}));
  Run("w.rar", BuildStoredRar({{"w.n64", swapped}}));
  Run("w.7z", BuildSevenZip({{"w.n64", swapped}}, {SevenZipMethod::kZstd}));
  EXPECT_EQ(Have(winks_), 3);
}

// Extraction takes the first member of a name, so a member whose name differs from an earlier
// one in case or slash only is read as that earlier one: where their sizes differ, it unpacks
// to another length than listed and is reported as damaged, not identified.
TEST_F(ArchiveMembersTest, AMemberNamedAsAnEarlierOneOfAnotherSizeIsReportedDamaged) {
  t_->options.scanMode = 1;
  t_->options.quietMode = 1;
  const std::string small = Unknown(1);
  const std::string large = Unknown(2) + Unknown(3);
  Run("c.rar", BuildStoredRar({{"sub/rom.z64", small}, {"SUB\\ROM.Z64", large}}));
  Run("d.rar", BuildStoredRar({{"rom.z64", large}, {"ROM.z64", small}}));
  EXPECT_EQ(Listing(),
            ListingLine(small, "rar-c.rar -sub/rom") + ListingLine(large, "rar-d.rar -rom"));
  EXPECT_EQ(t_.out(), "unrar: error unpacking c.rar\nunrar: error unpacking d.rar\n");
  EXPECT_EQ(ErrorLog("Vorn_RAR.txt"),
            "unrar: error unpacking c.rar: SUB\\ROM.Z64: damaged data\n"
            "unrar: error unpacking d.rar: ROM.z64: damaged data\n");
}

// A member whose bytes do not match the CRC-32 its archive stores (a stored ZIP member, stored
// blocks inside a deflated one, a stored RAR member) is reported, in quiet runs too, and never
// identified, listed, counted or renamed; a renaming run leaves its archive where it is.
TEST_F(ArchiveMembersTest, AMemberWhoseBytesFailTheirStoredCrcIsReportedAndNeverIdentified) {
  // An image the catalogue does not know, so that its stored CRC-32 cannot stand for it.
  const std::string image = Unknown(9);
  std::string damaged = image;
  damaged[0x2000] ^= 0x01;
  const uint32_t good = testing::Crc32Of(image);
  const uint32_t bad = testing::Crc32Of(damaged);
  ZipMember zipStored("snow.z64", image, false);
  zipStored.rawData = damaged;
  ZipMember zipBlocks("snow.z64", image);
  zipBlocks.rawData = testing::StoredDeflateBlocks(damaged);
  zipStored.crc32 = zipBlocks.crc32 = good;
  RarMember rarStored{"snow.z64", damaged};
  rarStored.fileCrc = good;
  const SevenZipEntry sevenStored{"snow.z64", damaged, false, good};
  char pair[64];
  std::snprintf(pair, sizeof pair, "(stored %08x, unpacked %08x)", good, bad);

  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    TempDir dir;
    ScopedCurrentDir cd(dir.path());
    TestContext t;
    BuildCatalogueTally(Catalogue::BuiltIn(), &t->tally);
    BindZlib(t->platform, VORN_ZLIB_NAME, &t->zlib);
    EnsureCapacity(t.ctx(), kInitialImageCapacity);
    t->startDirectory = dir.windowsPath();
    t->options.quietMode = 1;
    t->options.renameMode = mode == 0;
    t->options.listMode = mode == 1;
    t->options.scanMode = mode == 2;
    const std::pair<const char*, std::string> archives[] = {
        {"a.zip", BuildZip({zipStored})},
        {"b.zip", BuildZip({zipBlocks})},
        {"c.rar", BuildStoredRar({rarStored})},
        {"d.7z", BuildSevenZip({{"readme.txt", "first"}, sevenStored})},
    };
    for (const auto& [name, bytes] : archives) {
      dir.Write(name, bytes);
      Dispatch(t.ctx(), name, static_cast<uint32_t>(bytes.size()));
    }
    EXPECT_EQ(t.out(),
              "Error in zipfile a.zip\nThe zipfile seems to be corrupt, please check it\n"
              "Error in zipfile b.zip\nThe zipfile seems to be corrupt, please check it\n"
              "unrar: error unpacking c.rar\n"
              "Error in 7z archive d.7z\nThe 7z archive seems to be corrupt, please check it\n");
    std::fflush(t->archiveErrorLog);
    EXPECT_EQ(dir.ReadText("Vorn_ZIP.txt"),
              std::string("Error in zipfile a.zip: Bad CRC-32 in snow.z64 ") + pair + "\n" +
                  "Error in zipfile b.zip: Bad CRC-32 in snow.z64 " + pair + "\n" +
                  "unrar: error unpacking c.rar: snow.z64: bad CRC-32 " + pair + "\n" +
                  "Error in 7z archive d.7z: Bad CRC-32 in snow.z64 " + pair + "\n");
    EXPECT_EQ(t->counters.imagesIdentified, 0);
    EXPECT_EQ(dir.Tree(),
              (std::vector<std::string>{"Vorn_ZIP.txt", "a.zip", "b.zip", "c.rar", "d.7z"}));
    ReleaseZlib(t->platform, &t->zlib);
    CloseLogs(t.ctx());
  }
}

// The first pass reads a solid archive's image members in order: its scan listing is that of the
// same members in a non-solid archive, each line with the member's own CRC-32. IMG2.Z64 is read
// as img2.z64, the first member of its name, whose length is not its own: it is reported as an
// unpacking error in both, and not listed.
TEST_F(ArchiveMembersTest, ASolidArchiveIsScannedAsItsNonSolidTwin) {
  t_->options.scanMode = 1;
  t_->options.quietMode = 1;
  const auto fixture = [](const std::string& file) {
    return testing::ReadFile(std::string(VORN_TESTDATA_DIR) + "/rar/" + file);
  };
  Run("s.rar", fixture("solid-images.rar"));
  const std::string solid = Listing();
  Run("p.rar", fixture("plain-images.rar"));
  std::string plain = Listing().substr(solid.size());
  for (size_t at = plain.find("rar-p.rar"); at != std::string::npos; at = plain.find("rar-p.rar"))
    plain[at + 4] = 's';
  EXPECT_EQ(solid, plain);
  std::istringstream lines(solid);
  std::string line;
  std::vector<std::string> crcAndName;
  while (std::getline(lines, line))
    crcAndName.push_back(line.substr(1, 8) + line.substr(18));
  EXPECT_EQ(crcAndName, (std::vector<std::string>{
                            "1228772f rar-s.rar -img1\",",
                            "3692a887 rar-s.rar -img2\",",
                            "fe4d8bf3 rar-s.rar -img3\",",
                        }));
  EXPECT_EQ(t_.out(), "unrar: error unpacking s.rar\nunrar: error unpacking p.rar\n");
}

// What a renaming run says of an archive it will not rename; list and scan runs say nothing.
TEST_F(ArchiveMembersTest, ArchivesThatAreNotRenamed) {
  const std::string img = Unknown(4);
  struct Case {
    std::vector<std::string> members;
    const char* zipSays;
    const char* rarSays;
    const char* sevenSays;
  } cases[] = {
      {{"a.z64", "b.v64"},
       "Multiple ROMS found in x.zip ... skipping\n",
       "Multiple ROMS found in x.rar ... skipping\n",
       "Multiple ROMS found in x.7z ... skipping\n"},
      {{"a.z64", "setup.exe"},
       "I don't rename files inside EMU distros ... skipping x.zip\n",
       "Please don't rename emulator distros ... skipping x.rar\n",
       "I don't rename files inside EMU distros ... skipping x.7z\n"},
      {{"a.z64", "EMU.EXE", "b.z64"},
       "I don't rename files inside EMU distros ... skipping x.zip\n"
       "Multiple ROMS found in x.zip ... skipping\n",
       "Please don't rename emulator distros ... skipping x.rar\n"
       "Multiple ROMS found in x.rar ... skipping\n",
       "I don't rename files inside EMU distros ... skipping x.7z\n"
       "Multiple ROMS found in x.7z ... skipping\n"},
      {{"emu.exe"}, "", "", ""},
      {{"readme.txt"},
       "NO Nintendo 64 ROMS found in x.zip\n",
       "NO Nintendo 64 ROMS found in x.rar\n",
       "NO Nintendo 64 ROMS found in x.7z\n"},
  };
  for (int mode = 0; mode < 4; ++mode) {
    for (const Case& c : cases) {
      TestContext t;
      ScopedCurrentDir cd(dir_.path());
      BuildCatalogueTally(Catalogue::BuiltIn(), &t->tally);
      BindZlib(t->platform, VORN_ZLIB_NAME, &t->zlib);
      EnsureCapacity(t.ctx(), kInitialImageCapacity);
      t->startDirectory = dir_.windowsPath();
      t->options.renameMode = mode == 0 || mode == 1;
      t->options.quietMode = mode == 1 || mode == 3;  // scan lines stay off the screen
      t->options.listMode = mode == 2;
      t->options.scanMode = mode == 3;
      std::vector<ZipMember> zipped;
      std::vector<RarMember> rarred;
      std::vector<SevenZipEntry> sevened;
      for (const std::string& m : c.members) {
        zipped.emplace_back(m, img);
        rarred.emplace_back(m, img);
        sevened.push_back({m, img});
      }
      dir_.Write("x.zip", BuildZip(zipped));
      dir_.Write("x.rar", BuildStoredRar(rarred));
      dir_.Write("x.7z", BuildSevenZip(sevened));
      Dispatch(t.ctx(), "x.zip", 1);
      Dispatch(t.ctx(), "x.rar", 1);
      Dispatch(t.ctx(), "x.7z", 1);
      std::string expected = std::string(c.zipSays) + c.rarSays + c.sevenSays;
      if (mode == 1) {
        // quiet keeps everything but the no-image line
        for (const char* gone :
             {"NO Nintendo 64 ROMS found in x.zip\n", "NO Nintendo 64 ROMS found in x.rar\n",
              "NO Nintendo 64 ROMS found in x.7z\n"}) {
          size_t at = expected.find(gone);
          if (at != std::string::npos) expected.erase(at, std::strlen(gone));
        }
      }
      if (mode >= 2) expected = "";
      EXPECT_EQ(t.out(), expected) << "mode " << mode << ", " << c.members[0];
      EXPECT_TRUE(dir_.Exists("x.zip") && dir_.Exists("x.rar") && dir_.Exists("x.7z"));
      ReleaseZlib(t->platform, &t->zlib);
      CloseLogs(t.ctx());
    }
  }
}

// A member larger than any image gets the size reply; nothing is grown or unpacked for it.
TEST_F(ArchiveMembersTest, AMemberLargerThanAnyImageIsRefusedWithoutABuffer) {
  t_->options.scanMode = 1;
  ZipMember big("big.z64", "tiny");
  big.uncompressedSize = 0x7fffffff;
  ZipMember huge("huge.z64", "tiny");  // a ZIP64 size beyond 32 bits
  huge.uncompressedSize = 0xffffffff;
  huge.centralExtra = testing::Zip64ExtraField({(uint64_t{1} << 32) + 65536});
  RarMember rarBig{"big.z64", "tiny"};
  rarBig.unpackedSize = 0x7fffffff;
  Run("z.zip", BuildZip({big, huge}));
  Run("r.rar", BuildStoredRar({rarBig}));
  // Real data this time, zeros that zstd packs small: a decoding would grow the buffer.
  Run("s.7z", BuildSevenZip({{"big.z64", std::string(kMaxImageSize + 1, '\0')}},
                            {SevenZipMethod::kZstd}));
  EXPECT_EQ(t_.out(),
            "Unrecognized image size in big.z64-\n"
            "Unrecognized image size in huge.z64-\n"
            "Unrecognized image size in rar-r.rar -big.z64-\n"
            "Unrecognized image size in 7z-s.7z -big.z64-\n");
  EXPECT_EQ(t_->imageBuffer.capacity(), kInitialImageCapacity);
}

// A RAR member with CRC 0 is passed over by the first pass, so an archive whose only image has
// CRC 0 reaches the rename pass, where that member is read, and found not to match its CRC.
TEST_F(ArchiveMembersTest, ARarMemberWithCrcZeroReachesTheRenamePass) {
  t_->options.renameMode = 1;
  t_->options.listMode = 0;
  const std::string image = Known(snow_);
  RarMember m{"s.z64", image};
  m.fileCrc = 0;
  Run("s.rar", BuildStoredRar({m}));
  EXPECT_EQ(Have(snow_), 0);
  EXPECT_EQ(t_.out(), "unrar: error unpacking s.rar\n");
  char line[120];
  std::snprintf(
      line, sizeof line,
      "unrar: error unpacking s.rar: s.z64: bad CRC-32 (stored 00000000, unpacked %08x)\n",
      testing::Crc32Of(image));
  EXPECT_EQ(ErrorLog("Vorn_RAR.txt"), line);
  EXPECT_TRUE(dir_.Exists("s.rar"));
}

// A member that unpacks short is logged in the archive error log, which whichever kind reports
// first names for the whole run.
TEST_F(ArchiveMembersTest, UnpackingErrorsGoToTheSharedArchiveLog) {
  t_->options.scanMode = 1;
  RarMember shortMember{"s.z64", Unknown(5)};
  shortMember.unpackedSize = 65536 + 100;  // the stored bytes end 100 early
  const std::string rar = BuildStoredRar({shortMember});
  Run("s.rar", rar);
  EXPECT_EQ(ErrorLog("Vorn_RAR.txt"), "unrar: error unpacking s.rar: s.z64: damaged data\n");

  TestContext t;
  t->startDirectory = dir_.windowsPath();
  t->options.scanMode = 1;
  BindZlib(t->platform, VORN_ZLIB_NAME, &t->zlib);
  EnsureCapacity(t.ctx(), kInitialImageCapacity);
  dir_.Write("bad.zip", "this is not a zip archive at all");
  dir_.Write("s2.rar", rar);
  Dispatch(t.ctx(), "bad.zip", 32);
  Dispatch(t.ctx(), "s2.rar", static_cast<uint32_t>(rar.size()));
  std::fflush(t->archiveErrorLog);
  EXPECT_EQ(dir_.ReadText("Vorn_ZIP.txt"),
            "Error in zipfile bad.zip: Reading ECD (end of central directory)\n"
            "unrar: error unpacking s2.rar: s.z64: damaged data\n");
  ReleaseZlib(t->platform, &t->zlib);
  CloseLogs(t.ctx());
}

// A ZIP failure shows "Error in zipfile" and its advice on screen, in quiet runs too, and adds its
// reason to the archive error log; a member that cannot be read says so after it. A file that
// cannot be opened is the file system's failure.
TEST_F(ArchiveMembersTest, ZipFailuresAreShownAndLogged) {
  t_->options.scanMode = 1;
  t_->options.quietMode = 1;
  dir_.WriteText("Vorn_ZIP.txt", "earlier run\n");
  ZipMember deflate64("game.z64", Unknown(1));
  deflate64.method = 9;
  Run("bad.zip", "this is not a zip archive at all");
  Run("new.zip", BuildZip({deflate64}));
  DispatchZipArchive(t_.ctx(), "gone.zip", 0, [this](FileSourceError* error) {
    return OpenFileSource(t_->platform, "gone.zip", error);
  });
  EXPECT_EQ(t_.out(),
            "Error in zipfile bad.zip\nThe zipfile seems to be corrupt, please check it\n"
            "Error in zipfile new.zip\n"
            "The format of this zipfile is not supported, please recompress it\n"
            "Error reading new.zip ... skipping\n"
            "Error in zipfile gone.zip\nYour filesystem seems to be corrupt, please check it\n");
  EXPECT_EQ(ErrorLog("Vorn_ZIP.txt"),
            "earlier run\n"
            "Error in zipfile bad.zip: Reading ECD (end of central directory)\n"
            "Error in zipfile new.zip: Compression method unsupported\n"
            "Error in zipfile gone.zip: Opening for reading\n");
}

// The inflate step's detail line goes into the archive error log only when the log was open before
// the failure; the failure's own line opens it when it is not.
TEST_F(ArchiveMembersTest, AnInflateDetailLineGoesOnlyIntoALogOpenBefore) {
  t_->options.scanMode = 1;
  t_->options.quietMode = 1;
  ZipMember longer("game.z64", Unknown(1));
  longer.uncompressedSize = 65536 + 1;  // the stream ends a byte early
  const std::string zip = BuildZip({longer});
  Run("a.zip", zip);
  Run("b.zip", zip);
  EXPECT_EQ(ErrorLog("Vorn_ZIP.txt"),
            "Error in zipfile a.zip: Inflating compressed data\n"
            "zip size mismatch. 0\n"
            "Error in zipfile b.zip: Inflating compressed data\n");
}

// A ZIP failure goes into the archive error log whichever kind opened it.
TEST_F(ArchiveMembersTest, ZipFailuresGoToTheLogARarReportOpened) {
  ASSERT_NE(ArchiveErrorLog(t_.ctx(), kRarErrorLogName), nullptr);
  Run("empty.zip", "");
  EXPECT_EQ(t_.out(),
            "Error in zipfile empty.zip\nThe zipfile seems to be corrupt, please check it\n");
  EXPECT_EQ(ErrorLog("Vorn_RAR.txt"), "Error in zipfile empty.zip: Empty file\n");
  EXPECT_FALSE(dir_.Exists("Vorn_ZIP.txt"));
}

// A 7z failure shows "Error in 7z archive" and its advice on screen, in quiet runs too, and adds
// its reason to the archive error log, which it opens as Vorn_7Z.txt; the member's name comes
// with the reasons that concern one member. A list run takes the encrypted and the PPMd
// archives' members by their stored CRC-32s when it knows them, and reads nothing else of them.
TEST_F(ArchiveMembersTest, SevenZipFailuresAreShownAndLogged) {
  t_->options.scanMode = 1;
  t_->options.quietMode = 1;
  const auto fixture = [](const std::string& file) {
    return testing::ReadFile(std::string(VORN_TESTDATA_DIR) + "/7z/" + file);
  };
  std::string cut = BuildSevenZip({{"game.z64", Unknown(1)}});
  cut.resize(cut.size() - 10);  // the header's end
  Run("bad.7z", "this is not a 7z archive at all");
  Run("ppmd.7z", fixture("ppmd.7z"));
  Run("locked.7z", fixture("encrypted.7z"));
  Run("hidden.7z", fixture("encrypted-header.7z"));
  Run("cut.7z", cut);
  DispatchSevenZipArchive(t_.ctx(), "gone.7z", 0, [this](FileSourceError* error) {
    return OpenFileSource(t_->platform, "gone.7z", error);
  });
  const std::string corrupt = "The 7z archive seems to be corrupt, please check it\n";
  const std::string unsupported =
      "The format of this 7z archive is not supported, please recompress it\n";
  EXPECT_EQ(t_.out(), "Error in 7z archive bad.7z\n" + corrupt +
                          "Error in 7z archive ppmd.7z\n" + unsupported +
                          "Error in 7z archive locked.7z\n" + unsupported +
                          "Error in 7z archive hidden.7z\n" + unsupported +
                          "Error in 7z archive cut.7z\n" + corrupt +
                          "Error in 7z archive gone.7z\n"
                          "Your filesystem seems to be corrupt, please check it\n");
  EXPECT_EQ(ErrorLog("Vorn_7Z.txt"),
            "Error in 7z archive bad.7z: Not a 7z archive\n"
            "Error in 7z archive ppmd.7z: alpha.z64: unsupported method PPMd\n"
            "Error in 7z archive locked.7z: alpha.z64: encrypted\n"
            "Error in 7z archive hidden.7z: encrypted\n"
            "Error in 7z archive cut.7z: Unexpected end of archive\n"
            "Error in 7z archive gone.7z: Opening for reading\n");
  EXPECT_EQ(Listing(), "");
}

// Members of one solid block in a list run: the known ones are taken by their CRC-32s, the
// unknown one after them is decoded (the block from its start) and identified by its bytes.
TEST_F(ArchiveMembersTest, ListRunsDecodeOnlyTheUnknownMembersOfASolidBlock) {
  t_->options.listMode = 1;
  t_->options.renameMode = 1;
  const std::string swapped = testing::ToOrder(Known(winks_), testing::ByteOrder::kByteSwapped);
  Run("s.7z", BuildSevenZip({{"a.z64", Known(snow_, 1)},
                             {"b.z64", Known(snow_, 2)},
                             {"c.v64", swapped}}));
  EXPECT_EQ(Have(snow_), 2);
  EXPECT_EQ(Have(winks_), 1);
  EXPECT_EQ(t_.out(), "");
}

}  // namespace
}  // namespace vorn
