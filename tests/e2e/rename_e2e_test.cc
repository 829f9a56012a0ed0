// End to end: the rename family, list runs, the change log, the reports and the database. The
// promise checked above all: no run loses or overwrites a file.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "e2e/e2e_support.h"
#include "ident/catalogue.h"
#include "support/rar_builder.h"
#include "support/sevenzip_builder.h"
#include "support/synth_image.h"
#include "support/zip_builder.h"
#include "vorn_version.h"

namespace vorn::testing {
namespace {

// The files the program may create besides moving images: its reports and logs.
const std::set<std::string> kReports = {"N64Have.txt",   "N64Miss.txt",   "N64Miss-groupinfo.txt",
                                        "N64DupesG.txt", "N64DupesL.txt", "N64Log.txt",
                                        "N64Scan.txt",   "Vorn_ZIP.txt",  "Vorn_RAR.txt"};

// Every file below coll/ with its bytes, reports left out; a link by where it leads and a FIFO
// by its kind, as neither may become anything else.
std::multiset<std::string> Contents(const ProgramSandbox& box, std::set<std::string>* folders) {
  std::multiset<std::string> contents;
  for (const std::string& name : box.CollTree()) {
    struct stat st;
    const std::string native = box.root().Native("coll/" + name);
    if (name.back() == '/') {
      if (folders != nullptr) folders->insert(name);
    } else if (lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      char target[256] = {};
      readlink(native.c_str(), target, sizeof target - 1);
      contents.insert(std::string("link to ") + target);
    } else if (S_ISFIFO(st.st_mode)) {
      contents.insert("fifo");
    } else if (kReports.count(name) == 0) {
      contents.insert(box.root().Read("coll/" + name));
    }
  }
  return contents;
}

// A collection with every kind of clash a renaming run can meet.
class NoFileIsLost : public ::testing::Test {
 protected:
  void SetUp() override {
    snow_ = CatalogueRowNamed("1080 Snowboarding (E) [!]");
    winks_ = CatalogueRowNamed("40 Winks (U) (Piko Interactive) [!]");
    oozumou_ = CatalogueRowNamed("64 Oozumou (J) [!]");
    hanafuda_ = CatalogueRowNamed("64 Hanafuda - Tenshi no Yakusoku (J) [!]");
    ASSERT_GE(std::min({snow_, winks_, oozumou_, hanafuda_}), 0);
  }

  void Build(const ProgramSandbox& box) const {
    // Parks in place: "000.z64" wants the name a 40 Winks image holds, which moves on later in
    // the same walk; the second walk then gives 000.z64 its name.
    box.WriteColl("000.z64", SmallImage(snow_, 1));
    box.WriteColl("1080 Snowboarding (E) [!].z64", SmallImage(winks_, 2));
    // Two copies of one image (one byte-swapped), a third as gzip.
    box.WriteColl("oozu one.z64", SmallImage(oozumou_, 3));
    box.WriteColl("oozu two.v64", ToOrder(SmallImage(oozumou_, 4), ByteOrder::kByteSwapped));
    box.WriteColl("oozu three.z64.gz", Gzip(SmallImage(oozumou_, 5)));
    // Names that are special to shells.
    box.WriteColl("we$ird [name] (1) & 'x'.n64",
                  ToOrder(SmallImage(hanafuda_, 6), ByteOrder::kWordSwapped));
    box.WriteColl("unknown.z64", MakeImage(ImageSpec{65536, "X", {'X', 'X'}, 'E', 0, 7}));
    box.WriteColl("readme.txt", "text");
    // Targets already taken in the rename folder: a file, and a folder of the name.
    box.WriteColl("N64Ren/64 Oozumou (J) [!].z64", "the user's own file");
    box.WriteColl("N64Ren/64 Hanafuda - Tenshi no Yakusoku (J) [!].n64/keep", "in a folder");
    // The duplicates folder with every numbered name of one image taken.
    box.WriteColl("N64Dupes/40 Winks (U) (Piko Interactive) [!].z64", "taken");
    for (int n = 65; n <= 99; ++n) {
      box.WriteColl("N64Dupes/40 Winks (U) (Piko Interactive) [!].z" + std::to_string(n), "taken");
    }
    // Archives: two copies of one image zipped (the second clashes), one in RAR, a zipped
    // word-swapped image whose stored CRC the catalogue does not know, and two archives that are
    // never renamed (two images; an image with a program).
    box.WriteColl("oozu four.zip", BuildZip({ZipMember("o.z64", SmallImage(oozumou_, 10))}));
    box.WriteColl("oozu five.rar", BuildStoredRar({{"o.z64", SmallImage(oozumou_, 11)}}));
    box.WriteColl("oozu six.zip",
                  BuildZip({ZipMember("DIR/O.Z64", SmallImage(oozumou_, 12), false)}));
    box.WriteColl("hana.zip", BuildZip({ZipMember("h.n64", ToOrder(SmallImage(hanafuda_, 13),
                                                                   ByteOrder::kWordSwapped))}));
    box.WriteColl("two.zip", BuildZip({ZipMember("a.z64", SmallImage(snow_, 14)),
                                       ZipMember("b.z64", SmallImage(winks_, 15))}));
    box.WriteColl("emu.zip", BuildZip({ZipMember("a.z64", SmallImage(snow_, 16)),
                                       ZipMember("emu.exe", "MZ")}));
    // 7z: a copy of the image in a solid block behind a text (it clashes too), a byte-swapped
    // one packed with zstd, and two images in one archive.
    box.WriteColl("oozu seven.7z", BuildSevenZip({{"notes.txt", "text"},
                                                  {"o.z64", SmallImage(oozumou_, 17)}}));
    box.WriteColl("hana seven.7z",
                  BuildSevenZip({{"h.v64", ToOrder(SmallImage(hanafuda_, 18),
                                                   ByteOrder::kByteSwapped)}},
                                {SevenZipMethod::kZstd}));
    box.WriteColl("two seven.7z", BuildSevenZip({{"a.z64", SmallImage(snow_, 19)},
                                                 {"b.z64", SmallImage(winks_, 23)}},
                                                {SevenZipMethod::kLzma2, false}));
    box.WriteColl("winks again.z64", SmallImage(winks_, 8));
    box.WriteColl("winks third.z64", SmallImage(winks_, 9));
    // A link to an image outside the collection, a FIFO named as an image, a backslash in a
    // file's name and in a folder's: none of them can be made for the Windows program here.
    if (WindowsProgram()) return;
    box.root().Write("store/hana.n64", SmallImage(hanafuda_, 20));
    symlink(box.root().Native("store/hana.n64").c_str(),
            box.root().Native("coll/hana link.n64").c_str());
    mkfifo(box.root().Native("coll/pipe.z64").c_str(), 0644);
    box.WriteColl("back\\slash.z64", SmallImage(oozumou_, 21));
    box.WriteColl("odd\\dir/w.z64", SmallImage(winks_, 22));
  }

  int snow_ = -1, winks_ = -1, oozumou_ = -1, hanafuda_ = -1;
};

TEST_F(NoFileIsLost, EveryRenamingKeywordKeepsEveryFileExactlyOnce) {
  const std::vector<std::vector<std::string>> runs = {{"rename"},
                                                      {"move"},
                                                      {"inplace"},
                                                      {"rename", "dirs"},
                                                      {"rename", "changes", "sep_"},
                                                      {"inplace", "force63", "nosep"},
                                                      {"list"},
                                                      {"rename", "quiet"}};
  for (const std::vector<std::string>& args : runs) {
    ProgramSandbox box;
    box.WriteBin("VornInfo.cfg", ReadFile(std::string(VORN_TESTDATA_DIR) + "/VornInfo-sample.cfg"));
    Build(box);
    const std::multiset<std::string> before = Contents(box, nullptr);
    RunResult r = box.Run(args);
    std::string label = args[0] + (args.size() > 1 ? " " + args[1] : "");
    EXPECT_EQ(r.status, 0) << label;
    std::set<std::string> folders;
    EXPECT_EQ(Contents(box, &folders), before) << label;
    for (const std::string& folder : folders) {
      EXPECT_TRUE(folder.rfind("N64Ren/", 0) == 0 || folder == "N64Dupes/" || folder == "odd\\dir/")
          << label << ": " << folder;
    }
    // Files left at the top: reports, what nobody knows, and the 40 Winks copies that found
    // every duplicate name taken (in place, one of them under its parked name).
    const bool inplace = args[0] == "inplace";
    for (const std::string& name : box.CollTree()) {
      if (name.find('/') != std::string::npos || kReports.count(name)) continue;
      const bool winks =
          name.find("40Winks") != std::string::npos || name.find("40 Winks") != std::string::npos;
      EXPECT_TRUE(name == "unknown.z64" || name == "readme.txt" || name == "winks third.z64" ||
                  (inplace && winks && name.find("{Vorn}") == 0) || args[0] == "list" ||
                  name.find("{Vorn}") == std::string::npos)
          << label << ": " << name;
    }
  }
}

TEST_F(NoFileIsLost, InplaceParksAClashAndResolvesItInTheSecondWalk) {
  ProgramSandbox box;
  box.WriteColl("000.z64", SmallImage(snow_, 1));
  box.WriteColl("1080 Snowboarding (E) [!].z64", SmallImage(winks_, 2));
  box.WriteColl("p.z64", SmallImage(oozumou_, 3));
  box.WriteColl("q.z64", SmallImage(oozumou_, 4));
  RunResult r = box.Run({"inplace", "changes"});
  EXPECT_EQ(box.CollTree(), (std::vector<std::string>{
                                "1080 Snowboarding (E) [!].z64",
                                "40 Winks (U) (Piko Interactive) [!].z64",
                                "64 Oozumou (J) [!].z64",
                                "N64Dupes/",
                                "N64Dupes/64 Oozumou (J) [!].z64",
                                "N64DupesG.txt",
                                "N64DupesL.txt",
                                "N64Have.txt",
                                "N64Log.txt",
                                "N64Miss-groupinfo.txt",
                                "N64Miss.txt",
                            }));
  EXPECT_EQ(box.root().Read("coll/1080 Snowboarding (E) [!].z64"), SmallImage(snow_, 1));
  EXPECT_EQ(box.root().Read("coll/64 Oozumou (J) [!].z64"), SmallImage(oozumou_, 3));
  EXPECT_EQ(box.root().Read("coll/N64Dupes/64 Oozumou (J) [!].z64"), SmallImage(oozumou_, 4));
  // The parked files are logged again in the second walk under their parked names, and
  // counted once.
  EXPECT_EQ(box.ReadText("coll/N64Log.txt"),
            "N: \"1080 Snowboarding (E) [!]\"  O: \"000\"\n"
            "N: \"40 Winks (U) (Piko Interactive) [!]\"  O: \"1080 Snowboarding (E) [!]\"\n"
            "N: \"64 Oozumou (J) [!]\"  O: \"p\"\n"
            "N: \"64 Oozumou (J) [!]\"  O: \"q\"\n"
            "N: \"1080 Snowboarding (E) [!]\"  O: \"{Vorn}1080 Snowboarding (E) [!]\"\n"
            "N: \"64 Oozumou (J) [!]\"  O: \"{Vorn}64 Oozumou (J) [!]\"\n");
  EXPECT_NE(r.out.find("File .\\64 Oozumou (J) [!].z64 already exists (Original: "
                       "{Vorn}64 Oozumou (J) [!].z64)\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("You have 3 of 1336 known"), std::string::npos);
  EXPECT_NE(r.out.find("64 Oozumou (J) [!] [2 copies]\n"), std::string::npos);
}

TEST_F(NoFileIsLost, ReadOnlyFolderLeavesTheFileWhereItIs) {
  ProgramSandbox box;
  box.WriteColl("a.z64", SmallImage(snow_, 1));
  box.root().MakeDir("coll/N64Ren");
  box.root().MakeDir("coll/N64Dupes");
  if (WindowsProgram()) GTEST_SKIP() << "cannot run the Windows program as another user";
  chmod(box.root().Native("coll/N64Ren").c_str(), 0555);
  chmod(box.root().Native("coll/N64Dupes").c_str(), 0555);
  // Permissions do not bite root: the program then runs as another user.
  RunSetup setup;
  if (geteuid() == 0) {
    setup.command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    chmod(box.root().path().c_str(), 0755);
    chmod(box.root().Native("coll").c_str(), 0777);
  }
  RunResult r = box.Wait(box.Start({"rename"}, "", setup));
  if (r.status == 127) GTEST_SKIP() << "cannot run the program as another user (no setpriv)";
  EXPECT_EQ(box.root().Read("coll/a.z64"), SmallImage(snow_, 1));
  EXPECT_NE(r.out.find("Out of temp filenames!"), std::string::npos);
}

// The whole sandbox (program folder, collection, the store a link leads to) as it lies on disk:
// every name with its kind, mode, size, modification time and bytes or link target. Standard
// output and error of the runs are left out.
std::map<std::string, std::string> DiskState(const ProgramSandbox& box) {
  std::map<std::string, std::string> state;
  std::vector<std::string> folders = {""};
  while (!folders.empty()) {
    const std::string folder = folders.back();
    folders.pop_back();
    DIR* d = opendir(box.root().Native(folder).c_str());
    if (d == nullptr) continue;
    while (struct dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == ".." || (folder.empty() && name == "io")) continue;
      const std::string relative = folder + name;
      const std::string native = box.root().Native(relative);
      struct stat st;
      if (lstat(native.c_str(), &st) != 0) continue;
      std::string& line = state[relative];
      line = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
             std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
      if (S_ISDIR(st.st_mode)) {
        folders.push_back(relative + "/");
      } else if (S_ISLNK(st.st_mode)) {
        char target[512] = {};
        readlink(native.c_str(), target, sizeof target - 1);
        line += std::string(" -> ") + target;
      } else if (S_ISREG(st.st_mode)) {
        line += " " + box.root().Read(relative);
      }
    }
    closedir(d);
  }
  return state;
}

// What a preview must print: the real run's standard output, then the lines it added to the
// change log (after what an earlier run left there) under their heading.
std::string PreviewOutput(const ProgramSandbox& box, const RunResult& real,
                          const std::string& earlierLog = "") {
  const std::string logged = box.root().Read("coll/N64Log.txt");
  EXPECT_EQ(logged.substr(0, earlierLog.size()), earlierLog);
  if (logged.size() <= earlierLog.size()) return real.out;
  // The run's own lines are in text mode; the earlier ones are as the test wrote them.
  return real.out + "Preview: N64Log.txt would receive these lines:\n" +
         FromTextMode(logged.substr(earlierLog.size()));
}

// A preview, then the real run on the tree the preview left: the preview printed what the run
// then did, and left every byte and time on disk as it was.
TEST_F(NoFileIsLost, PreviewPrintsWhatTheRunDoesAndChangesNothing) {
  const std::vector<std::vector<std::string>> runs = {{"rename"},
                                                      {"move"},
                                                      {"inplace"},
                                                      {"rename", "dirs"},
                                                      {"rename", "changes", "sep_"},
                                                      {"inplace", "force63", "nosep"},
                                                      {"rename", "quiet"},
                                                      {"inplace", "changes"},
                                                      {"move", "changesnew-", "quiet"},
                                                      {"rename", "dirs", "changes-", "nodb"}};
  for (const std::vector<std::string>& args : runs) {
    std::string label;
    for (const std::string& arg : args)
      label += arg + " ";
    SCOPED_TRACE(label);
    ProgramSandbox box;
    box.WriteBin("VornInfo.cfg", ReadFile(std::string(VORN_TESTDATA_DIR) + "/VornInfo-sample.cfg"));
    Build(box);
    // A name that differs from its image's in case only: where names ignore case, the file
    // itself holds the target name, and an in-place run respells it.
    box.WriteColl("TWISTED EDGE - SNOWBOARDING (E) [!].z64",
                  SmallImage(KnownRow("Twisted Edge - Snowboarding (E) [!]"), 30));
    // An earlier run's change log: appended to, so only this run's lines are shown.
    const std::string earlierLog = "N: \"earlier\"  O: \"run\"\n";
    box.WriteColl("N64Log.txt", earlierLog);
    const auto before = DiskState(box);

    std::vector<std::string> previewArgs = args;
    previewArgs.insert(previewArgs.begin() + (args.size() > 1 ? 1 : 0), "preview");
    const RunResult preview = box.Run(previewArgs);
    EXPECT_EQ(DiskState(box), before);

    const RunResult real = box.Run(args);
    EXPECT_EQ(preview.out, PreviewOutput(box, real, earlierLog));
    EXPECT_EQ(preview.err, real.err);
    EXPECT_EQ(preview.status, 0);
  }
}

// Where nothing can be written, a preview still shows what the run would do there: the same
// lines as the run prints on a copy it may change.
TEST_F(NoFileIsLost, PreviewOfATreeNobodyMayWriteShowsWhatTheRunWouldTry) {
  if (WindowsProgram()) GTEST_SKIP() << "cannot run the Windows program as another user";
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the preview as another user";
  ProgramSandbox box;
  Build(box);
  chmod(box.root().path().c_str(), 0755);
  // The program's folder stays a portable set-up for that user too, as it is for the real run.
  chmod(box.root().Native("bin").c_str(), 0777);
  const auto before = DiskState(box);
  RunSetup setup;
  setup.command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  const RunResult preview = box.Wait(box.Start({"inplace", "changes", "preview"}, "", setup));
  if (preview.status == 127) GTEST_SKIP() << "cannot run the program as another user (no setpriv)";
  EXPECT_EQ(DiskState(box), before);

  const RunResult real = box.Run({"inplace", "changes"});
  EXPECT_NE(real.out.find("{Vorn}"), std::string::npos);  // parked, then resolved
  EXPECT_EQ(preview.out, PreviewOutput(box, real));
  EXPECT_EQ(preview.err, real.err);
}

// Links in the start folder to files the same run moves, or to names moved files take, before
// the walk reaches the link: the preview finds each link's target where the run will, so it
// reports what the run reports (a copy, or a file it cannot open).
TEST_F(NoFileIsLost, PreviewFindsALinksTargetWhereTheRunLeftIt) {
  if (WindowsProgram()) GTEST_SKIP() << "cannot make links for the Windows program";
  for (const char* mode : {"rename", "inplace"}) {
    SCOPED_TRACE(mode);
    ProgramSandbox box;
    // The first takes the 40 Winks name and frees its own, which the second then takes.
    box.WriteColl("1080 Snowboarding (E) [!].z64", SmallImage(winks_, 1));
    box.WriteColl("a.z64", SmallImage(snow_, 2));
    box.WriteColl("o.zip", BuildZip({ZipMember("o.z64", SmallImage(oozumou_, 3))}));
    const std::vector<std::pair<std::string, std::string>> links = {
        {"b.z64", "a.z64"},                                 // moved away
        {"c.z64", box.root().Native("coll/a.z64")},         // the same, by its absolute path
        {"d.z64", "1080 Snowboarding (E) [!].z64"},         // in place: another file took it
        {"here", "."},                                      // a linked folder on the way
        {"e.z64", "here/a.z64"},                            //
        {"f.z64", "N64Ren/1080 Snowboarding (E) [!].z64"},  // renamed: a moved file took it
        {"g.z64", "b.z64"},                                 // a chain
        {"p.zip", "o.zip"},                                 // an archive moved away
    };
    for (const auto& [name, target] : links) {
      ASSERT_EQ(symlink(target.c_str(), box.root().Native("coll/" + name).c_str()), 0) << name;
    }
    const auto before = DiskState(box);

    const RunResult preview = box.Run({mode, "changes", "preview"});
    EXPECT_EQ(DiskState(box), before);
    const RunResult real = box.Run({mode, "changes"});
    EXPECT_NE(real.err.find("Cannot open b.z64"), std::string::npos) << real.err;
    EXPECT_EQ(preview.out, PreviewOutput(box, real));
    EXPECT_EQ(preview.err, real.err);
  }
}

class ListAndDatabase : public ::testing::Test {
 protected:
  ProgramSandbox box_;
};

TEST_F(ListAndDatabase, AListRunIsRememberedByTheNext) {
  const int snow = CatalogueRowNamed("1080 Snowboarding (E) [!]");
  box_.WriteColl("a.z64", SmallImage(snow, 1));
  RunResult r = box_.Run({"list"});
  const std::string rows = std::to_string(Catalogue::BuiltIn().RowCount());
  const std::string missing = "You are missing " + std::to_string(Catalogue::BuiltIn().RowCount() - 1) +
                              " of " + rows + " known Nintendo 64 (" VORN_VERSION_TEXT ") ROMS\n\n";
  const std::string have =
      "You have 1 of " + rows + " known Nintendo 64 (" VORN_VERSION_TEXT ") ROMS\n\n";
  EXPECT_EQ(r.out, "Cannot open " + box_.ProgramDir() + "VornInfo.cfg Using Defaults\n" +
                       "Unable to open VornN64.db\n" + StatsLine() +
                       "Scanning .\\*.v64.z64.n64.rom.jap.usa.pal.bin.u64\n" + missing + have);
  const std::string crc = std::string(Catalogue::BuiltIn().Row(snow)).substr(0, 8);
  const std::string db = box_.root().Read("bin/VornN64.db");
  EXPECT_EQ(db.substr(0, 8), std::string("VORN\0\0\0\3", 8));
  char record[9];
  std::snprintf(record, sizeof record, "%c%c%c%c", std::stoi(crc.substr(0, 2), nullptr, 16),
                std::stoi(crc.substr(2, 2), nullptr, 16), std::stoi(crc.substr(4, 2), nullptr, 16),
                std::stoi(crc.substr(6, 2), nullptr, 16));
  EXPECT_EQ(db.substr(8), std::string(record, 4));
  EXPECT_EQ(box_.ReadText("coll/N64Have.txt"), " " + have + "1080 Snowboarding (E) [!]\n");
  EXPECT_EQ(box_.root().Read("coll/a.z64"), SmallImage(snow, 1));
  EXPECT_FALSE(box_.root().Exists("bin/VornN64.db.new"));

  // The next run finds the row remembered; a second copy makes it a duplicate.
  box_.WriteColl("b.z64", SmallImage(snow, 2));
  box_.root().Write("coll/a.z64", "");
  ASSERT_EQ(unlink(box_.root().Native("coll/a.z64").c_str()), 0);
  r = box_.Run({"list"});
  EXPECT_NE(r.out.find("Found VornN64.db, Ignoring N64Have\n"), std::string::npos);
  EXPECT_NE(r.out.find("1 duplicates in total were found (previous + this session)\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("Multiple copies"), std::string::npos);
  EXPECT_EQ(box_.ReadText("coll/N64DupesG.txt"), "1080 Snowboarding (E) [!] [2 copies]\n");

  // nodb neither reads nor writes; a run that finds nothing leaves the database alone.
  r = box_.Run({"list", "nodb"});
  EXPECT_NE(r.out.find("NODB specified, ignoring VornN64.db\n"), std::string::npos)
      << r.status << "\n"
      << r.out << r.err;
  EXPECT_NE(r.out.find("NODB specified, VornN64.db was not updated\n"), std::string::npos);
  EXPECT_EQ(box_.root().Read("bin/VornN64.db"), db);
  ASSERT_EQ(unlink(box_.root().Native("coll/b.z64").c_str()), 0);
  ASSERT_EQ(unlink(box_.root().Native("bin/VornN64.db").c_str()), 0);
  box_.root().Write("coll/N64Have.txt", "");
  r = box_.Run({"list"});
  EXPECT_FALSE(box_.root().Exists("bin/VornN64.db"));
  EXPECT_EQ(r.out.find("You have"), std::string::npos);
}

TEST_F(ListAndDatabase, ChangesnewLogsOnlyNamesThatChange) {
  const int snow = CatalogueRowNamed("1080 Snowboarding (E) [!]");
  const int winks = CatalogueRowNamed("40 Winks (U) (Piko Interactive) [!]");
  box_.WriteColl("1080_Snowboarding_(E)_[!].z64", SmallImage(snow, 1));
  box_.WriteColl("40 Winks (U) (Piko Interactive) [!].v64", SmallImage(winks, 2));
  RunResult r = box_.Run({"list", "changesnew-", "sep_"});
  EXPECT_EQ(
      box_.ReadText("coll/N64Log.txt"),
      "O: \"40 Winks (U) (Piko Interactive) [!]\"  N: \"40_Winks_(U)_(Piko_Interactive)_[!]\"\n");
  EXPECT_NE(r.out.find(box_.ReadText("coll/N64Log.txt")), std::string::npos);
  EXPECT_TRUE(box_.root().Exists("coll/1080_Snowboarding_(E)_[!].z64"));
  EXPECT_FALSE(box_.root().Exists("coll/N64Ren"));
}

TEST_F(ListAndDatabase, DirsSortsIntoGroupFolders) {
  box_.WriteBin("VornInfo.cfg", ReadFile(std::string(VORN_TESTDATA_DIR) + "/VornInfo-sample.cfg"));
  const int snow = CatalogueRowNamed("1080 Snowboarding (E) [!]");
  const int bad = CatalogueRowNamed("1080 Snowboarding (E) [b1]");
  box_.WriteColl("a.z64", SmallImage(snow, 1));
  box_.WriteColl("b.z64", SmallImage(bad, 2));
  RunResult r = box_.Run({"rename", "dirs"});
  EXPECT_NE(
      r.out.find("Creating Numbers\\                   Creating Public Domain\\             \n"
                 "Creating Bad Dumps\\Bad\\             Creating Mario\\USA\\                 \n"
                 "Creating A-M\\                       Creating Others\\                    \n"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(box_.root().Read("coll/N64Ren/Numbers/1080 Snowboarding (E) [!].z64"),
            SmallImage(snow, 1));
  // The first rule that takes a name wins: digits before "[b".
  EXPECT_EQ(box_.root().Read("coll/N64Ren/Numbers/1080 Snowboarding (E) [b1].z64"),
            SmallImage(bad, 2));
  EXPECT_TRUE(box_.root().Exists("coll/N64Ren/Bad Dumps/Bad/"));
}

}  // namespace
}  // namespace vorn::testing

namespace vorn::testing {
namespace {

// The copy-out word (six letters, MO..I.) copies every recognised image into the fixed folder
// "h:\temp\" (on Windows on drive H, elsewhere a folder of that name below the start folder),
// for images of every folder the walk visits, with underscores put in front of the name while
// the copy clashes.
TEST(CopyOut, CopiesEveryRecognisedImageAndTouchesNothingElse) {
  ProgramSandbox box;
  const std::string driveH = TargetProgram().driveH;
  if (WindowsProgram() && !std::filesystem::is_directory(driveH)) {
    GTEST_SKIP() << "no drive H: for the Windows program";
  }
  // The copy-out folder as this suite reaches it.
  const std::string copies =
      WindowsProgram() ? driveH + "/temp/" : box.root().Native("coll/h:/temp/");
  std::filesystem::remove_all(copies);
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(copies);
    std::ofstream(copies + name, std::ios::binary) << bytes;
  };
  ImageSpec layout;
  layout.size = 65536;
  const std::string unknown = MakeImage(layout);
  layout.seed = 2;
  const std::string deeper = MakeImage(layout);
  layout.seed = 3;
  const std::string copied = MakeImage(layout);
  box.WriteColl("game.z64", unknown);
  box.WriteColl("sub/deeper.z64", deeper);
  write("game.z64", "already there");
  write("copied.z64", copied);  // copied out by an earlier run
  RunResult r = box.Run({"list", "mosaic"});
  EXPECT_NE(r.out.find("Moving game.z64 to h:\\temp\\game.z64\n"
                       "Moving game.z64 to h:\\temp\\_game.z64\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("Moving deeper.z64 to h:\\temp\\deeper.z64\n"), std::string::npos);
  EXPECT_EQ(r.out.find("Moving copied.z64"), std::string::npos);
  EXPECT_EQ(box.root().Read("coll/game.z64"), unknown);
  EXPECT_EQ(ReadFile(copies + "game.z64"), "already there");
  EXPECT_EQ(ReadFile(copies + "_game.z64"), unknown);
  EXPECT_EQ(ReadFile(copies + "deeper.z64"), deeper);
  EXPECT_EQ(box.root().Read("coll/sub/deeper.z64"), deeper);
  EXPECT_FALSE(std::filesystem::exists(copies + "_copied.z64"));
  EXPECT_FALSE(box.root().Exists("coll/N64Ren"));
  std::filesystem::remove_all(copies);
}

}  // namespace
}  // namespace vorn::testing
