// The plain-file and gzip routes of the dispatcher.
#include "walk/dispatch.h"

#include <algorithm>
#include <cstring>

#include "core/byte_loads.h"
#include "core/byte_source.h"
#include "core/names.h"
#include "core/run_context.h"
#include "core/shown_name.h"
#include "ident/catalogue.h"
#include "ident/identify.h"
#include "walk/archive_members.h"
#include "walk/gzip_members.h"
#include "walk/read_ahead.h"

namespace vorn {
namespace {

// Reads an image whose run wants only its checksums and header, in pieces small enough to
// stay in the cache, checksumming each piece while it is there: the first piece stays at the
// start of the buffer (its first kImageHeadBytes in the order recognition leaves them), the
// others pass through one window after it. Bytes the file no longer holds count as zeros.
ImageChecksums ReadWhileChecksumming(RunContext& ctx, InputFile& file, uint32_t size) {
  uint8_t* const image = ctx.imageBuffer.data();
  uint8_t* const window = image + std::min<size_t>(kPlainReadPiece, size);
  ImageChecksummer checksummer(ChecksumsBothOrders(ctx));
  for (size_t got = 0; got < size;) {
    const size_t piece = std::min<size_t>(kPlainReadPiece, size - got);
    uint8_t* at = got == 0 ? image : window;
    size_t n = file.Read(at, piece);
    if (n < piece) std::memset(at + n, 0, piece - n);
    checksummer.Feed(at, piece, got == 0 ? kImageHeadBytes : 0);
    got += piece;
  }
  return checksummer.sums();
}

// Clears what a short read left of an earlier image, so recognition never sees stale bytes.
void ClearTail(RunContext& ctx, size_t got, uint32_t wanted) {
  if (got < wanted) std::memset(ctx.imageBuffer.data() + got, 0, wanted - got);
}

// The gzip trailer: the CRC-32 of the uncompressed data and its length modulo 2^32 (ISIZE),
// both little-endian, in the last eight bytes. With several members it is the last member's.
void DispatchGzip(RunContext& ctx, const std::string& name, uint32_t size) {
  CurrentImage& current = ctx.currentImage;
  current.containerExtension = ExtensionOf(name);
  if (!ctx.zlib.present()) return;

  std::unique_ptr<ByteSource> file = OpenFileSource(ctx.platform, name);
  if (file == nullptr) return;
  uint8_t magic[2] = {0, 0};
  if (file->ReadAt(0, magic, 2) < 2 || (magic[0] != 0x1f && magic[1] != 0x8b)) {
    file.reset();
    DispatchPlainFile(ctx, name, size);
    return;
  }
  // A gzip file too short to hold its trailer is passed over.
  uint8_t trailer[8];
  if (file->Size() < 8 || file->ReadAt(file->Size() - 8, trailer, 8) != 8) return;
  const uint32_t isize = LoadLe32(trailer + 4);
  if (isize > kMaxGzipImageSize) return;

  // A list run takes a trailer CRC that the catalogue knows for the image and leaves the file
  // packed, when the file holds one member: the last member's trailer covers only that member.
  // Any other image is read and identified from its bytes, as archive members are, so that an
  // image stored in another byte order than its catalogue row is still found.
  const uint32_t trailerCrc = LoadLe32(trailer);
  current.fromArchive = true;
  if (ctx.options.listMode && StoredCrcIdentifies(ctx, trailerCrc, isize) &&
      !MayHoldSeveralMembers(*file)) {
    file.reset();
    current.presetCrc = trailerCrc;
    IdentifyImage(ctx, name, isize);
    current.presetCrc = 0;
    current.fromArchive = false;
    return;
  }
  // The buffer is sized for the last member, which with one member is the whole image; it grows
  // while more members come.
  uint32_t length = 0;
  const GzipVerdict verdict = EnsureCapacity(ctx, isize)
                                  ? InflateGzipMembers(ctx, *file, &length)
                                  : GzipVerdict::kNoBuffer;
  // Closed first, so that the rename step can move the file.
  file.reset();
  if (verdict == GzipVerdict::kImage && length > 0) {
    IdentifyImage(ctx, name, length);
  } else if (verdict == GzipVerdict::kTooLarge) {
    IdentifyImage(ctx, name, kMaxImageSize + 1);  // recognition's reply to an image too large
  } else if (verdict != GzipVerdict::kNoBuffer) {
    // Damaged, cut short, or no data at all.
    std::fprintf(ctx.out, "Error reading %s ... skipping\n", ShownName(ctx, ctx.out, name).c_str());
  }
  current.fromArchive = false;
}

// An archive's bytes, read from its file in the current directory.
ArchiveOpener FileOpener(Platform& platform, const std::string& name) {
  return [&platform, &name](FileSourceError* e) { return OpenFileSource(platform, name, e); };
}

}  // namespace

void Dispatch(RunContext& ctx, const std::string& name, uint32_t size,
              const FileIdentity* identity) {
  ctx.currentImage.fromArchive = false;
  ctx.currentImage.presetCrc = 0;
  ctx.currentImage.streamedValid = false;
  if (EndsWithExtension(".zip", name)) {
    if (ctx.zlib.present()) DispatchZipArchive(ctx, name, size, FileOpener(ctx.platform, name));
  } else if (EndsWithExtension(".rar", name)) {
    DispatchRarArchive(ctx, name, size, FileOpener(ctx.platform, name));
  } else if (EndsWithExtension(".7z", name)) {
    DispatchSevenZipArchive(ctx, name, size, FileOpener(ctx.platform, name));
  } else if (EndsWithExtension(".gz", name)) {
    DispatchGzip(ctx, name, size);
  } else {
    DispatchPlainFile(ctx, name, size, identity);
  }
}

bool ReadForChecksumsOnly(const RunContext& ctx, const std::string& name, uint32_t size) {
  // The routes of Dispatch, then the tests of DispatchPlainFile, for a plain file.
  if (EndsWithExtension(".zip.rar.7z.gz", name)) {
    return false;
  }
  return EndsWithExtension(ctx.groups.romExtensionList, name) &&
         ChecksumsWhileReading(ctx.options, name, size);
}

void DispatchPlainFile(RunContext& ctx, const std::string& name, uint32_t size,
                       const FileIdentity* identity) {
  if (!EndsWithExtension(ctx.groups.romExtensionList, name)) return;
  const bool sized = size >= kMinImageSize && size <= kMaxImageSize;
  const bool streamed = sized && ChecksumsWhileReading(ctx.options, name, size);
  ImageChecksums& sums = ctx.currentImage.streamedSums;

  // A read-ahead thread may have read this very file already. When the walk has just looked up
  // what the name leads to, a result read from that same file needs no open at all: the buffer
  // gets its first bytes, which is all that recognition and the scan listing read of it.
  bool asked = false, taken = false;
  if (streamed && identity != nullptr && ctx.readAhead != nullptr) {
    if (!EnsureCapacity(ctx, size)) return;
    asked = true;
    taken = ctx.readAhead->Take(name, size, *identity, &sums, ctx.imageBuffer.data());
  }
  if (!taken) {
    // The file is read through the system's own calls; a read-ahead result not asked for yet
    // is checked against the file as opened.
    const bool ask = streamed && !asked && ctx.readAhead != nullptr;
    FileIdentity opened;
    bool known = false;
    std::unique_ptr<InputFile> file = ctx.platform.OpenInput(name, ask ? &opened : nullptr, &known);
    if (file == nullptr) {
      std::fprintf(ctx.err, "Cannot open %s\n", ShownName(ctx, ctx.err, name).c_str());
      return;
    }
    // A file of a size no image has (a CD image named .bin, say) is refused by recognition's
    // first test; it is not read, nor does the buffer grow for it.
    if (!sized) {
      file.reset();
      IdentifyImage(ctx, name, size);
      return;
    }
    if (!EnsureCapacity(ctx, size)) return;
    if (streamed) {
      // A file whose identity cannot be told matches no result, but still moves the turn on.
      if (!ask || !ctx.readAhead->Take(name, size, opened, &sums,
                                       known ? ctx.imageBuffer.data() : nullptr)) {
        sums = ReadWhileChecksumming(ctx, *file, size);
      }
    } else {
      ClearTail(ctx, file->Read(ctx.imageBuffer.data(), size), size);
    }
    // Closed before recognition, so that the rename step can move the file.
    file.reset();
  }
  ctx.currentImage.fromArchive = false;
  ctx.currentImage.presetCrc = 0;
  ctx.currentImage.streamedValid = streamed;
  IdentifyImage(ctx, name, size);
  ctx.currentImage.streamedValid = false;
}

}  // namespace vorn
