// The scan listing and the cartridge-header details.
#include "ident/scan_listing.h"

#include "core/byte_loads.h"
#include "core/output_files.h"
#include "core/run_context.h"
#include "core/shown_name.h"
#include "ident/catalogue.h"
#include "ident/crc32.h"
#include "ident/identify.h"

namespace vorn {
namespace {

// 4194304 bytes is 4 MiB; smaller images get no detail lines.
constexpr uint32_t kDeepDetailsMinLength = 4194304;

// Cartridge header fields, as offsets into the big-endian image.
constexpr size_t kHeaderCrc1Offset = 16;
constexpr size_t kHeaderCrc2Offset = 20;
constexpr size_t kNameOffset = 32;
constexpr size_t kNameLength = 20;
constexpr size_t kIdOffset = 60;
constexpr size_t kCountryOffset = 62;
constexpr size_t kVersionOffset = 63;
constexpr size_t kBootOffset = 64;
constexpr size_t kBootLength = 4032;
// The boot code ends at 64 + 4032 = 4096, inside the head kept for images checksummed while they
// are read, so the details never need bytes beyond it.
static_assert(kBootOffset + kBootLength <= kImageHeadBytes, "read ahead with the image's head");

// Maps the ASCII country byte to a three-letter code; any other byte gives "Unk".
const char* CountryText(uint8_t code) {
  switch (code) {
    case 'E':
      return "USA";
    case 'J':
      return "JAP";
    case 'P':
      return "EUR";
    case 'F':
      return "FRE";
    case 'S':
      return "SPA";
    case 'D':
      return "GER";
    case 'U':
      return "AUS";
    case 'A':
      return "US2";
    case 'I':
      return "ITA";
    case 'X':
      return "MUL";
    default:
      return "Unk";
  }
}

}  // namespace

std::string ListingName(const std::string& sourceName) {
  // Only the last dot counts: "a.b.z64" gives "a.b", while ".hidden" and "game" are returned
  // whole.
  size_t dot = sourceName.rfind('.');
  if (dot == std::string::npos || dot == 0) return sourceName;
  return sourceName.substr(0, dot);
}

void WriteDeepDetails(std::FILE* log, const uint8_t* image, uint32_t length) {
  if (length < kDeepDetailsMinLength) return;
  // Always 20 printable characters: control bytes show as "_", high bytes lose their top bit
  // (and show as "_" when that leaves a control byte).
  char name[kNameLength + 1];
  for (size_t i = 0; i < kNameLength; ++i) {
    uint8_t c = image[kNameOffset + i];
    // Example: 0xC1 becomes 0x41 'A', 0x85 becomes 0x05 and so "_", and 0x10 is "_" at once.
    c = c < 32 ? '_' : static_cast<uint8_t>(c & 0x7f);
    name[i] = static_cast<char>(c < 32 ? '_' : c);
  }
  name[kNameLength] = '\0';
  uint8_t version = image[kVersionOffset];
  // Version byte 2 prints as "1.2"; anything from 10 up prints "1.?".
  char versionChar = version < 10 ? static_cast<char>('0' + version) : '?';
  std::fprintf(log, "Imagename: [%20s] Cnty: %s Ver: 1.%c ID: %c%c\n", name,
               CountryText(image[kCountryOffset]), versionChar, image[kIdOffset],
               image[kIdOffset + 1]);
  // The header checksum stops short of the version byte.
  unsigned long header = Crc32(0, image, kVersionOffset);
  // Covers offsets 64 to 4095.
  unsigned long boot = Crc32(0, image + kBootOffset, kBootLength);
  // The two stored header checksum words are read big-endian, so they print as they appear in the
  // image.
  std::fprintf(log, "Hdr: %08lx Boot: %08lx Hdrchk: %08lx:%08lx\n", header, boot,
               static_cast<unsigned long>(LoadBe32(image + kHeaderCrc1Offset)),
               static_cast<unsigned long>(LoadBe32(image + kHeaderCrc2Offset)));
}

void WriteScanEntry(RunContext& ctx, uint32_t firstCrc, uint32_t secondCrc, bool known,
                    const std::string& sourceName, uint32_t length) {
  const RunOptions& o = ctx.options;
  // With new-only and no deep scan a known image gets no line at all, neither in the listing nor
  // on the console.
  if (o.scanNewOnly && !o.deepScan && known) return;
  // The listing file is opened on the first entry, appended to and kept in ctx; if the open fails
  // this entry is dropped and the next entry tries again.
  if (ctx.scanListingFile == nullptr) {
    ctx.scanListingFile = OpenOutputFile(ctx, OutputBaseName("Scan"), "a");
    if (ctx.scanListingFile == nullptr) return;
  }
  const std::string name = ListingName(sourceName);
  const unsigned long first = firstCrc, second = secondCrc;
  // Quiet runs write only the short line to the listing: no length, no console line and no
  // details.
  if (o.quietMode) {
    std::fprintf(ctx.scanListingFile, "\"%08lx %08lx %s\",\n", first, second, name.c_str());
    return;
  }
  // ShownName is asked per stream, so the listing and the console can show the name differently.
  for (std::FILE* to : {ctx.scanListingFile, ctx.out}) {
    std::fprintf(to, "\"%08lx %08lx %s (L-%08ld)\",\n", first, second,
                 ShownName(ctx, to, name).c_str(), static_cast<long>(length));
  }
  // The details go only to the listing, for unknown images or for every image in a deep scan.
  if (!known || o.deepScan) WriteDeepDetails(ctx.scanListingFile, ctx.imageBuffer.data(), length);
}

}  // namespace vorn
