// Images inside ZIP, RAR and 7z archives. Every kind goes through the same two passes: the first
// looks at every member (in list and scan runs it identifies every image member; it counts the
// images and notices emulator packages), the second, in renaming runs, hands the one image of an
// archive to recognition so that the archive can take its catalogue name. A member whose stored
// checksum is one of the catalogue's is never unpacked: the checksum stands for it.
//
// The kinds differ only in how a member is listed and read, in which members the first pass
// passes over, and in a few texts; those are the reader's side (MemberSource below). The readers
// print nothing: every message of the archive routes, screen and log, is written here.
#include "walk/archive_members.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "archive/rar_reader.h"
#include "archive/sevenzip_reader.h"
#include "archive/zip_reader.h"
#include "core/names.h"
#include "core/output_files.h"
#include "core/program.h"
#include "core/run_context.h"
#include "core/shown_name.h"
#include "ident/catalogue.h"
#include "ident/crc32.h"
#include "ident/identify.h"
#include "walk/dispatch.h"

namespace vorn {
namespace {

// One member as the passes see it.
struct ArchiveMember {
  std::string name;   // as stored, folder part included
  uint32_t crc = 0;   // the checksum the archive stores for it
  uint32_t size = 0;  // unpacked
  bool crcStored = true;  // false where the archive keeps none (7z may leave it out)
};

// The reader's side of the passes, one per kind of archive.
class MemberSource {
 public:
  virtual ~MemberSource() = default;
  // The display name of a member in scan runs.
  virtual std::string ScanName(const std::string& archiveName, const ArchiveMember& m) const = 0;
  // Brings the member's bytes to the start of the image buffer, which can already hold them.
  // rename: the read is the second pass's. Reports failures the kind's way and returns false.
  virtual bool Read(RunContext& ctx, const std::string& archiveName, const ArchiveMember& m,
                    bool rename) = 0;
  // The emulator-package line of the kind.
  virtual const char* EmulatorMessage() const = 0;
};

bool IsImageMember(const RunContext& ctx, const std::string& name) {
  return EndsWithExtension(ctx.groups.romExtensionList, name);
}

bool IsProgramMember(const std::string& name) { return EndsWithExtension(".exe", name); }

void ResetCurrentImage(RunContext& ctx) {
  ctx.currentImage.fromArchive = false;
  ctx.currentImage.presetCrc = 0;
  ctx.currentImage.streamedValid = false;
}

// The CRC-32 of a member's bytes, unpacked to the start of the image buffer, when it is not the
// one the archive stores for the member; nullopt when it is. A damaged member never reaches
// recognition, whose checksums are of the image's byte order, not of the bytes as stored.
std::optional<uint32_t> CrcMismatch(const RunContext& ctx, const ArchiveMember& m) {
  if (!m.crcStored) return std::nullopt;
  const uint32_t unpacked = Crc32(0, ctx.imageBuffer.data(), m.size);
  if (unpacked == m.crc) return std::nullopt;
  return unpacked;
}

// "(stored xxxxxxxx, unpacked yyyyyyyy)", the two checksums of a damaged member.
std::string CrcPair(uint32_t stored, uint32_t unpacked) {
  char text[48];
  std::snprintf(text, sizeof text, "(stored %08lx, unpacked %08lx)",
                static_cast<unsigned long>(stored), static_cast<unsigned long>(unpacked));
  return text;
}

// Recognition by the stored checksum alone.
void IdentifyByStoredCrc(RunContext& ctx, const std::string& displayName, const ArchiveMember& m) {
  ctx.currentImage.fromArchive = true;
  ctx.currentImage.presetCrc = m.crc;
  IdentifyImage(ctx, displayName, m.size);
  ResetCurrentImage(ctx);
}

// A member larger than any image gets recognition's size reply without a buffer being grown
// (or an archive asked) for it. Returns true when the member was settled so.
bool SettledBySize(RunContext& ctx, const std::string& displayName, const ArchiveMember& m) {
  if (m.size <= kMaxImageSize) return false;
  ctx.currentImage.fromArchive = true;
  ctx.currentImage.presetCrc = 0;
  IdentifyImage(ctx, displayName, m.size);
  ResetCurrentImage(ctx);
  return true;
}

// Reads a member into the image buffer and identifies it under displayName. closeFirst runs
// after the read and before recognition (the rename pass closes the archive there, so that the
// rename step can move it).
template <typename CloseFn>
void ReadAndIdentify(RunContext& ctx, MemberSource& source, const std::string& archiveName,
                     const std::string& displayName, const ArchiveMember& m, bool rename,
                     CloseFn closeFirst) {
  if (SettledBySize(ctx, displayName, m)) {
    closeFirst();
    return;
  }
  ctx.currentImage.fromArchive = true;
  ctx.currentImage.presetCrc = 0;
  if (!EnsureCapacity(ctx, m.size) || !source.Read(ctx, archiveName, m, rename)) {
    closeFirst();
    ResetCurrentImage(ctx);
    return;
  }
  closeFirst();
  IdentifyImage(ctx, displayName, m.size);
  ResetCurrentImage(ctx);
}

// What the first pass found.
struct MemberCount {
  int images = 0;
  bool emulatorPackage = false;
};

// The first pass's work on one member that the kind did not pass over.
void FirstPassMember(RunContext& ctx, MemberSource& source, const std::string& archiveName,
                     const ArchiveMember& m, MemberCount* count) {
  const RunOptions& o = ctx.options;
  if (IsProgramMember(m.name) && !o.copyOutMode) count->emulatorPackage = true;
  if (!IsImageMember(ctx, m.name)) return;
  if (o.listMode) {
    if (m.crcStored && StoredCrcIdentifies(ctx, m.crc, m.size)) {
      IdentifyByStoredCrc(ctx, archiveName, m);
    } else {
      ReadAndIdentify(ctx, source, archiveName, archiveName, m, false, [] {});
    }
  } else if (o.scanMode) {
    ReadAndIdentify(ctx, source, archiveName, source.ScanName(archiveName, m), m, false, [] {});
  }
  count->images += 1;
}

// Whether the archive goes no further than its first pass: in list and scan runs always, in the
// other runs when it is an emulator package or holds several images (reported).
bool EndsAfterFirstPass(RunContext& ctx, MemberSource& source, const std::string& archiveName,
                        const MemberCount& count) {
  const RunOptions& o = ctx.options;
  if (!o.copyOutMode && (count.images > 1 || count.emulatorPackage)) {
    if (o.listMode || o.scanMode) return true;
    if (count.emulatorPackage && count.images == 0) return true;
    if (count.emulatorPackage) {
      std::fprintf(ctx.out, source.EmulatorMessage(), ShownName(ctx, ctx.out, archiveName).c_str());
    }
    if (count.images > 1) {
      std::fprintf(ctx.out, "Multiple ROMS found in %s ... skipping\n",
                   ShownName(ctx, ctx.out, archiveName).c_str());
    }
    return true;
  }
  return o.listMode || o.scanMode;
}

void ReportNoImage(RunContext& ctx, const std::string& archiveName) {
  if (ctx.options.quietMode) return;
  std::fprintf(ctx.out, "NO %s %s found in %s\n", kSystemLongName, kRomsWord,
               ShownName(ctx, ctx.out, archiveName).c_str());
}

const char* ZipAdviceText(ZipAdvice advice) {
  if (advice == ZipAdvice::kFilesystemCorrupt) {
    return "Your filesystem seems to be corrupt, please check it";
  }
  if (advice == ZipAdvice::kUnsupported) {
    return "The format of this zipfile is not supported, please recompress it";
  }
  return "The zipfile seems to be corrupt, please check it";
}

// A ZIP failure is reported twice: "Error in zipfile" and the advice on screen (in quiet runs
// too), and the reason in the archive error log, which the report opens as "Vorn_ZIP" when no
// archive report of the run has opened it yet. A detail line that explains the reason goes
// before it, but only into a log that was open already.
void ReportZipError(RunContext& ctx, const std::string& archiveName, const ZipStatus& status) {
  if (!status.detail.empty() && ctx.archiveErrorLog != nullptr) {
    std::fprintf(ctx.archiveErrorLog, "%s\n", status.detail.c_str());
  }
  std::fprintf(ctx.out, "Error in zipfile %s\n%s\n", ShownName(ctx, ctx.out, archiveName).c_str(),
               ZipAdviceText(status.advice));
  if (std::FILE* log = ArchiveErrorLog(ctx, kZipErrorLogName)) {
    std::fprintf(log, "Error in zipfile %s: %s\n", archiveName.c_str(), status.reason);
  }
}

// A ZIP64 size beyond 32 bits stays beyond any image as all ones.
ArchiveMember FromZip(const ZipEntry& e) {
  return {e.name, e.crc32, static_cast<uint32_t>(std::min<uint64_t>(e.uncompressedSize, ~0u))};
}

// A ZIP archive is opened for each pass and walked entry by entry; the member read is the entry
// the walk gave last.
class ZipSource : public MemberSource {
 public:
  explicit ZipSource(const ArchiveOpener& open) : open_(open) {}

  // Opens the archive and reads its directory; false after reporting why it cannot.
  bool Open(RunContext& ctx, const std::string& archiveName) {
    FileSourceError error = FileSourceError::kNone;
    bytes_ = open_(&error);
    ZipStatus status = ZipFileStatus(error);
    if (bytes_ != nullptr) zip_ = ZipOpen(*bytes_, &status);
    if (zip_ != nullptr) return true;
    if (status.failed()) ReportZipError(ctx, archiveName, status);
    Close();
    return false;
  }
  // The next entry in directory order; nullptr at the end, or after reporting a failure.
  const ZipEntry* Next(RunContext& ctx, const std::string& archiveName) {
    ZipStatus status;
    entry_ = ZipNextEntry(*zip_, &status);
    if (status.failed()) ReportZipError(ctx, archiveName, status);
    return entry_;
  }
  // Lets the archive and its bytes go, and with them the entry Next gave.
  void Close() {
    entry_ = nullptr;
    ZipClose(std::move(zip_));
    bytes_.reset();
  }

  std::string ScanName(const std::string&, const ArchiveMember& m) const override {
    return m.name + "-";
  }
  // A member whose bytes do not match its stored CRC-32 is reported as the archive's corruption,
  // with no line of its own after it.
  bool Read(RunContext& ctx, const std::string& archiveName, const ArchiveMember& m,
            bool) override {
    ZipStatus status;
    if (ZipReadEntry(*zip_, *entry_, ctx.zlib, ctx.imageBuffer.data(), &status) != 0) {
      ReportZipError(ctx, archiveName, status);
      std::fprintf(ctx.out, "Error reading %s ... skipping\n",
                   ShownName(ctx, ctx.out, archiveName).c_str());
      return false;
    }
    const std::optional<uint32_t> unpacked = CrcMismatch(ctx, m);
    if (!unpacked) return true;
    const std::string reason = "Bad CRC-32 in " + m.name + " " + CrcPair(m.crc, *unpacked);
    ReportZipError(ctx, archiveName, {reason.c_str(), ZipAdvice::kZipCorrupt, ""});
    return false;
  }
  const char* EmulatorMessage() const override {
    return "I don't rename files inside EMU distros ... skipping %s\n";
  }

 private:
  const ArchiveOpener& open_;
  std::unique_ptr<ByteSource> bytes_;
  ZipHandle zip_;
  const ZipEntry* entry_ = nullptr;
};

// Lists the members of a RAR archive: 0 when it cannot be opened, as when it is refused.
int ListRarMembers(const ArchiveOpener& open, RarMemberList* list) {
  std::unique_ptr<ByteSource> bytes = open(nullptr);
  return bytes != nullptr ? RarListMembers(*bytes, list) : 0;
}

class RarSource : public MemberSource {
 public:
  explicit RarSource(const ArchiveOpener& open) : open_(open) {}
  std::string ScanName(const std::string& archiveName, const ArchiveMember& m) const override {
    return "rar-" + archiveName + " -" + m.name + "-";
  }
  // A member that cannot be unpacked, or unpacks to other bytes than listed (another length, or
  // another CRC-32), is reported as an unpacking error and not identified. Extraction takes the
  // first member of the name, which is another than the one listed where two names differ in
  // case or slash only: the image buffer is made to hold either.
  bool Read(RunContext& ctx, const std::string& archiveName, const ArchiveMember& m,
            bool rename) override {
    const auto intoImageBuffer = [&ctx, &m](uint32_t size) -> uint8_t* {
      const uint32_t needed = std::max(size, m.size);
      if (needed > ctx.imageBuffer.capacity() && !ctx.imageBuffer.Grow(needed, 0)) return nullptr;
      return ctx.imageBuffer.data();
    };
    RarExtraction x;
    if (!Extract(m.name, rename, intoImageBuffer, &x)) {
      if (x.status.failed()) {
        ReportUnpackingError(ctx, archiveName, x.status.member.name, FaultReason(x.status));
      } else if (rename) {
        std::fprintf(ctx.out, "Error reading %s ... skipping\n",
                     ShownName(ctx, ctx.out, archiveName).c_str());
      }
      return false;
    }
    if (x.size != m.size) {
      ReportUnpackingError(ctx, archiveName, m.name, "damaged data");
      return false;
    }
    if (const std::optional<uint32_t> unpacked = CrcMismatch(ctx, m)) {
      ReportUnpackingError(ctx, archiveName, m.name, "bad CRC-32 " + CrcPair(m.crc, *unpacked));
      return false;
    }
    return true;
  }
  const char* EmulatorMessage() const override {
    return "Please don't rename emulator distros ... skipping %s\n";
  }
  // Lets the archive go that the first pass's reads kept open.
  void Close() {
    reader_.Forget();
    bytes_.reset();
  }

 private:
  // The first pass's reads share one opening of the archive, and each takes up the walk where
  // the last one left off: the members come in archive order, so a solid archive is decoded
  // once, not once for each member. The rename pass's read opens the archive for itself and
  // lets it go at once, before recognition may move it.
  bool Extract(const std::string& memberName, bool rename, const RarOutputFor& outputFor,
               RarExtraction* x) {
    if (rename) {
      std::unique_ptr<ByteSource> bytes = open_(nullptr);
      return bytes != nullptr &&
             reader_.ExtractMember(*bytes, memberName, kMaxImageSize, outputFor, x);
    }
    if (bytes_ == nullptr) {
      bytes_ = open_(nullptr);
      if (bytes_ == nullptr) return false;
      reader_.Remember(*bytes_);
    }
    return reader_.ExtractMember(*bytes_, memberName, kMaxImageSize, outputFor, x);
  }

  // The reason the archive error log gives for a member that could not be unpacked.
  static std::string FaultReason(const RarStatus& status) {
    char text[32];
    switch (status.fault) {
      case RarFault::kEncrypted:
        return "encrypted";
      case RarFault::kUnpackVersion:
        std::snprintf(text, sizeof text, "unpack version %u",
                      static_cast<unsigned>(status.member.unpackVersion));
        return text;
      case RarFault::kUnknownMethod:
        std::snprintf(text, sizeof text, "unknown method 0x%02x",
                      static_cast<unsigned>(status.member.method));
        return text;
      case RarFault::kNone:
      case RarFault::kDamagedData:
        break;
    }
    return "damaged data";
  }

  // An unpacking error is shown on screen (in quiet runs too) and logged with the member and the
  // reason; the log is opened as "Vorn_RAR" when no archive report of the run has opened it.
  static void ReportUnpackingError(RunContext& ctx, const std::string& archiveName,
                                   const std::string& memberName, const std::string& reason) {
    std::fprintf(ctx.out, "unrar: error unpacking %s\n",
                 ShownName(ctx, ctx.out, archiveName).c_str());
    if (std::FILE* log = ArchiveErrorLog(ctx, kRarErrorLogName)) {
      std::fprintf(log, "unrar: error unpacking %s: %s: %s\n", archiveName.c_str(),
                   memberName.c_str(), reason.c_str());
    }
  }

  const ArchiveOpener& open_;
  RarReader reader_;
  std::unique_ptr<ByteSource> bytes_;  // the first pass's opening
};

const char* SevenZipAdviceText(SevenZipAdvice advice) {
  switch (advice) {
    case SevenZipAdvice::kFilesystemCorrupt:
      return "Your filesystem seems to be corrupt, please check it";
    case SevenZipAdvice::kUnsupported:
      return "The format of this 7z archive is not supported, please recompress it";
    case SevenZipAdvice::kNone:
    case SevenZipAdvice::kCorrupt:
      break;
  }
  return "The 7z archive seems to be corrupt, please check it";
}

// A 7z failure is reported as a ZIP one is: "Error in 7z archive" and the advice on screen (in
// quiet runs too), the reason in the archive error log, which the report opens as "Vorn_7Z" when
// no archive report of the run has opened it yet.
void ReportSevenZipError(RunContext& ctx, const std::string& archiveName,
                         const SevenZipStatus& status) {
  std::fprintf(ctx.out, "Error in 7z archive %s\n%s\n",
               ShownName(ctx, ctx.out, archiveName).c_str(), SevenZipAdviceText(status.advice));
  if (std::FILE* log = ArchiveErrorLog(ctx, kSevenZipErrorLogName)) {
    std::fprintf(log, "Error in 7z archive %s: %s\n", archiveName.c_str(), status.reason.c_str());
  }
}

// A size beyond 32 bits stays beyond any image as all ones.
ArchiveMember FromSevenZip(const SevenZipMember& m) {
  return {m.name, m.crc, static_cast<uint32_t>(std::min<uint64_t>(m.size, ~0u)), m.hasCrc};
}

// Whether the passes look at a member: those with data. Folders and empty files have none.
bool HasData(const SevenZipMember& m) { return m.hasStream && m.size > 0; }

// A 7z archive is opened for each pass, its header read whole; the member read is the one
// chosen last. The first pass's reads come in archive order, so that a solid block is decoded
// once however many of its members are read.
class SevenZipSource : public MemberSource {
 public:
  explicit SevenZipSource(const ArchiveOpener& open) : open_(open) {}

  // Opens the archive and reads its header; false after reporting why it cannot.
  bool Open(RunContext& ctx, const std::string& archiveName) {
    FileSourceError error = FileSourceError::kNone;
    bytes_ = open_(&error);
    SevenZipStatus status = SevenZipFileStatus(error);
    if (bytes_ != nullptr) archive_ = SevenZipArchive::Open(*bytes_, ctx.zlib, &status);
    if (archive_ != nullptr) return true;
    if (status.failed()) ReportSevenZipError(ctx, archiveName, status);
    Close();
    return false;
  }
  const std::vector<SevenZipMember>& members() const { return archive_->members(); }
  void Choose(size_t index) { chosen_ = index; }
  // Lets the archive and its bytes go.
  void Close() {
    archive_.reset();
    bytes_.reset();
  }

  std::string ScanName(const std::string& archiveName, const ArchiveMember& m) const override {
    return "7z-" + archiveName + " -" + m.name + "-";
  }
  // A member that cannot be decoded, or whose bytes do not match its stored CRC-32, is reported
  // as the archive's failure, with no line of its own after it.
  //
  // Each piece is checksummed as it is decoded, while it is in the cache: the CRC-32 of the
  // bytes as stored for the damage check, and the image's checksums for recognition, which then
  // takes them as it takes those of a plain file read piece by piece (the buffer holds the whole
  // image, its first kImageHeadBytes in the order recognition would leave them).
  bool Read(RunContext& ctx, const std::string& archiveName, const ArchiveMember& m,
            bool) override {
    SevenZipStatus status;
    uint32_t stored = 0;
    const bool streamed = m.size % 2 == 0 && !ctx.options.verify;
    ImageChecksummer checksummer(ChecksumsBothOrders(ctx));
    bool first = true;
    const auto checksum = [&](uint8_t* piece, size_t length) {
      stored = Crc32(stored, piece, length);
      if (streamed) checksummer.Feed(piece, length, first ? kImageHeadBytes : 0);
      first = false;
    };
    if (!archive_->ReadMember(chosen_, ctx.imageBuffer.data(), &status, checksum)) {
      ReportSevenZipError(ctx, archiveName, status);
      return false;
    }
    if (m.crcStored && stored != m.crc) {
      ReportSevenZipError(ctx, archiveName,
                          {"Bad CRC-32 in " + m.name + " " + CrcPair(m.crc, stored),
                           SevenZipAdvice::kCorrupt});
      return false;
    }
    ctx.currentImage.streamedSums = checksummer.sums();
    ctx.currentImage.streamedValid = streamed;
    return true;
  }
  const char* EmulatorMessage() const override {
    return "I don't rename files inside EMU distros ... skipping %s\n";
  }

 private:
  const ArchiveOpener& open_;
  std::unique_ptr<ByteSource> bytes_;
  std::unique_ptr<SevenZipArchive> archive_;
  size_t chosen_ = 0;
};

}  // namespace

void DispatchZipArchive(RunContext& ctx, const std::string& name, uint32_t size,
                        const ArchiveOpener& open) {
  ctx.currentImage.containerExtension = ".zip";
  ZipSource source(open);
  if (!source.Open(ctx, name)) {
    DispatchPlainFile(ctx, name, size);
    return;
  }
  MemberCount count;
  while (const ZipEntry* entry = source.Next(ctx, name)) {
    if (entry->fileNameLength == 0) continue;
    FirstPassMember(ctx, source, name, FromZip(*entry), &count);
  }
  source.Close();
  if (EndsAfterFirstPass(ctx, source, name, count)) return;

  // The rename pass, over the archive opened again: the first image member, with the archive
  // closed before recognition.
  ctx.currentImage.presetCrc = 0;
  const ZipEntry* entry = nullptr;
  if (source.Open(ctx, name)) {
    while ((entry = source.Next(ctx, name)) != nullptr && !IsImageMember(ctx, entry->name)) {
    }
  }
  if (entry == nullptr) {
    ReportNoImage(ctx, name);
    source.Close();
    return;
  }
  const ArchiveMember member = FromZip(*entry);
  if (StoredCrcIdentifies(ctx, member.crc, member.size)) {
    source.Close();
    IdentifyByStoredCrc(ctx, name, member);
    return;
  }
  ReadAndIdentify(ctx, source, name, name, member, true, [&source] { source.Close(); });
}

void DispatchRarArchive(RunContext& ctx, const std::string& name, uint32_t size,
                        const ArchiveOpener& open) {
  ctx.currentImage.containerExtension = ".rar";
  RarMemberList list;
  if (ListRarMembers(open, &list) == 0) {
    DispatchPlainFile(ctx, name, size);
    return;
  }
  RarSource source(open);
  ctx.currentImage.presetCrc = 0;
  MemberCount count;
  for (const RarEntry& record : list) {
    if (record.unpackedSize == 0 || record.fileCrc == 0) continue;
    FirstPassMember(ctx, source, name, {record.name, record.fileCrc, record.unpackedSize}, &count);
  }
  source.Close();
  if (!EndsAfterFirstPass(ctx, source, name, count)) {
    // The rename pass over the same list: its first image member, whatever its size or CRC.
    ctx.currentImage.presetCrc = 0;
    const RarEntry* found = nullptr;
    for (const RarEntry& record : list) {
      if (IsImageMember(ctx, record.name)) {
        found = &record;
        break;
      }
    }
    if (found == nullptr) {
      ReportNoImage(ctx, name);
    } else {
      const ArchiveMember member{found->name, found->fileCrc, found->unpackedSize};
      if (StoredCrcIdentifies(ctx, member.crc, member.size)) {
        IdentifyByStoredCrc(ctx, name, member);
      } else {
        ReadAndIdentify(ctx, source, name, name, member, true, [] {});
      }
    }
  }
  RarFreeMembers(&list);
}


void DispatchSevenZipArchive(RunContext& ctx, const std::string& name, uint32_t size,
                             const ArchiveOpener& open) {
  ctx.currentImage.containerExtension = ".7z";
  SevenZipSource source(open);
  if (!source.Open(ctx, name)) {
    DispatchPlainFile(ctx, name, size);
    return;
  }
  MemberCount count;
  for (size_t i = 0; i < source.members().size(); ++i) {
    const SevenZipMember& m = source.members()[i];
    if (!HasData(m)) continue;
    source.Choose(i);
    FirstPassMember(ctx, source, name, FromSevenZip(m), &count);
  }
  source.Close();
  if (EndsAfterFirstPass(ctx, source, name, count)) return;

  // The rename pass, over the archive opened again: the first image member, with the archive
  // closed before recognition.
  ctx.currentImage.presetCrc = 0;
  std::optional<ArchiveMember> member;
  if (source.Open(ctx, name)) {
    for (size_t i = 0; i < source.members().size() && !member; ++i) {
      const SevenZipMember& m = source.members()[i];
      if (!HasData(m) || !IsImageMember(ctx, m.name)) continue;
      source.Choose(i);
      member = FromSevenZip(m);
    }
  }
  if (!member) {
    ReportNoImage(ctx, name);
    source.Close();
    return;
  }
  if (member->crcStored && StoredCrcIdentifies(ctx, member->crc, member->size)) {
    source.Close();
    IdentifyByStoredCrc(ctx, name, *member);
    return;
  }
  ReadAndIdentify(ctx, source, name, name, *member, true, [&source] { source.Close(); });
}

}  // namespace vorn
