// Test support: synthetic cartridge images steered onto chosen CRC-32 values.
#include "support/synth_image.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "ident/catalogue.h"

namespace vorn::testing {
namespace {

constexpr size_t kHeaderSize = 64;
constexpr size_t kBootEnd = 4096;
constexpr size_t kNameOffset = 32;
constexpr size_t kNameSize = 20;
// The steered bytes: two runs of four with a gap of two, spanning ten bytes at first.
constexpr size_t kSpan = 10;

// zlib's crc32 takes a 32-bit count; feed it in slices.
uint32_t ZlibCrc(uint32_t crc, const uint8_t* data, size_t length) {
  constexpr size_t kSlice = size_t{1} << 30;
  while (length > 0) {
    size_t n = std::min(length, kSlice);
    crc = static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(n)));
    data += n;
    length -= n;
  }
  return crc;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

size_t EvenPart(const std::string& image) { return image.size() & ~size_t{1}; }

// splitmix64: a small, fast, well-mixed generator for the filler bytes.
uint64_t NextRandom(uint64_t* state) {
  uint64_t z = (*state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The change that flipping the message bits in `value` at a byte followed by `trailing` more
// bytes makes to the CRC-32 of the message. CRC-32 is affine in the message bits, so the change
// does not depend on the rest of the message: it is the register contribution of the byte
// (its CRC against that of a zero byte), carried through `trailing` zero bytes, which is what
// crc32_combine computes when the second part's checksum is 0.
uint32_t FlipEffect(uint8_t value, size_t trailing) {
  const uint8_t zero = 0;
  uint32_t contribution = static_cast<uint32_t>(crc32(0, &value, 1) ^ crc32(0, &zero, 1));
  return static_cast<uint32_t>(crc32_combine(contribution, 0, static_cast<z_off_t>(trailing)));
}

// Tries to steer both checksums by flipping bits of the eight bytes at `at`. Column j of the
// system is the change that flipping bit j (bit j % 8 of byte at[j / 8]) makes to the pair
// (big-endian CRC, pair-swapped CRC), packed as low and high 32 bits. Pair swapping moves byte o
// to o ^ 1, which changes how many bytes follow it in the swapped form. Gaussian elimination
// over GF(2) then finds the set of columns whose sum is the wanted change; false when the
// columns do not reach it.
bool SteerBytes(std::string* image, size_t even, const std::array<size_t, 8>& at, uint64_t wanted) {
  std::array<uint64_t, 64> pivotValue{};
  std::array<uint64_t, 64> pivotColumns{};
  std::array<bool, 64> hasPivot{};
  for (int j = 0; j < 64; ++j) {
    const size_t offset = at[j / 8];
    const uint8_t bit = static_cast<uint8_t>(1u << (j % 8));
    uint64_t value = FlipEffect(bit, even - 1 - offset) |
                     static_cast<uint64_t>(FlipEffect(bit, even - 1 - (offset ^ 1))) << 32;
    uint64_t columns = uint64_t{1} << j;
    while (value != 0) {
      int top = 63 - std::countl_zero(value);
      if (!hasPivot[top]) {
        hasPivot[top] = true;
        pivotValue[top] = value;
        pivotColumns[top] = columns;
        break;
      }
      value ^= pivotValue[top];
      columns ^= pivotColumns[top];
    }
  }
  uint64_t flips = 0;
  while (wanted != 0) {
    int top = 63 - std::countl_zero(wanted);
    if (!hasPivot[top]) return false;
    wanted ^= pivotValue[top];
    flips ^= pivotColumns[top];
  }
  for (int j = 0; j < 64; ++j) {
    if (flips >> j & 1) (*image)[at[j / 8]] ^= static_cast<char>(1u << (j % 8));
  }
  return true;
}

uint32_t ParseHexColumn(const char* text) {
  uint32_t value = 0;
  for (int i = 0; i < 8; ++i) {
    char c = text[i];
    uint32_t digit =
        c >= 'a' ? static_cast<uint32_t>(c - 'a' + 10) : static_cast<uint32_t>(c - '0');
    value = value << 4 | digit;
  }
  return value;
}

}  // namespace

std::string MakeImage(const ImageSpec& layout) {
  std::string image(layout.size, '\0');
  uint64_t state = layout.seed;
  size_t i = 0;
  for (; i + 8 <= image.size(); i += 8) {
    uint64_t r = NextRandom(&state);
    std::memcpy(&image[i], &r, 8);
  }
  if (i < image.size()) {
    uint64_t r = NextRandom(&state);
    std::memcpy(&image[i], &r, image.size() - i);
  }
  if (layout.zeroFiller && image.size() > kHeaderSize) {
    std::fill(image.begin() + kHeaderSize, image.end(), '\0');
  }

  // The header: words at 0..15, checksum words at 16..23 keep their filler, 24..31 reserved.
  std::array<uint8_t, kHeaderSize> header{};
  static constexpr uint8_t kWords[16] = {0x80, 0x37, 0x12, 0x40, 0x00, 0x00, 0x00, 0x0F,
                                         0x80, 0x00, 0x04, 0x00, 0x00, 0x00, 0x14, 0x44};
  std::memcpy(header.data(), kWords, sizeof(kWords));
  for (size_t k = 16; k < 24 && k < image.size(); ++k)
    header[k] = static_cast<uint8_t>(image[k]);
  for (size_t k = 0; k < kNameSize; ++k) {
    header[kNameOffset + k] = k < layout.name.size() ? static_cast<uint8_t>(layout.name[k]) : ' ';
  }
  header[59] = 'N';
  header[60] = static_cast<uint8_t>(layout.id[0]);
  header[61] = static_cast<uint8_t>(layout.id[1]);
  header[62] = static_cast<uint8_t>(layout.country);
  header[63] = layout.version;
  std::memcpy(image.data(), header.data(), std::min(image.size(), kHeaderSize));
  return image;
}

std::string HitCrcs(std::string bigEndianImage, uint32_t crcBigEndian, uint32_t crcByteSwapped) {
  const size_t even = EvenPart(bigEndianImage);
  if (even < kSpan) return bigEndianImage;
  uint64_t wanted = (crcBigEndian ^ Crc32Of(bigEndianImage)) |
                    static_cast<uint64_t>(crcByteSwapped ^ Crc32OfPairSwapped(bigEndianImage))
                        << 32;
  if (wanted == 0) return bigEndianImage;

  // Eight contiguous bytes never do: wherever they lie, their 64 columns span only 62 of the 64
  // dimensions. Two runs of four bytes with a gap of 2 to 6 bytes between them span all 64.
  // Moving a layout by an even number of bytes applies the same invertible shift to both halves
  // of every column, so its rank depends only on the parity of its start, and both parities were
  // tried. Start at a word boundary near the end, clear of the header and boot code where there
  // is room; the other gaps and earlier starts are a fallback that should never be needed.
  const size_t lowest = even >= kBootEnd + kSpan      ? kBootEnd
                        : even >= kHeaderSize + kSpan ? kHeaderSize
                                                      : 0;
  const size_t last = std::max((even - kSpan) & ~size_t{3}, lowest);
  for (size_t start = last; start + 16 > last && start >= lowest; --start) {
    for (size_t gap = 2; gap <= 6 && start + 8 + gap <= even; ++gap) {
      std::array<size_t, 8> at;
      for (size_t k = 0; k < 8; ++k)
        at[k] = start + k + (k >= 4 ? gap : 0);
      if (SteerBytes(&bigEndianImage, even, at, wanted)) return bigEndianImage;
    }
    if (start == 0) break;
  }
  return bigEndianImage;
}

std::string MakeCatalogueImage(int row, const ImageSpec& layout) {
  std::string image = MakeImage(layout);
  if (row < 0 || row >= Catalogue::BuiltIn().RowCount()) return image;
  const char* text = Catalogue::BuiltIn().Row(row);
  return HitCrcs(std::move(image), ParseHexColumn(text), ParseHexColumn(text + 9));
}

std::string ToOrder(const std::string& bigEndian, ByteOrder order) {
  std::string out = bigEndian;
  if (order == ByteOrder::kByteSwapped) {
    for (size_t i = 0; i + 2 <= out.size(); i += 2)
      std::swap(out[i], out[i + 1]);
  } else if (order == ByteOrder::kWordSwapped) {
    for (size_t i = 0; i + 4 <= out.size(); i += 4)
      std::reverse(&out[i], &out[i + 4]);
  }
  return out;
}

uint32_t Crc32Of(const std::string& image) { return ZlibCrc(0, Bytes(image), EvenPart(image)); }

uint32_t Crc32OfPairSwapped(const std::string& image) {
  const size_t even = EvenPart(image);
  const uint8_t* data = Bytes(image);
  std::array<uint8_t, 1 << 16> slice;
  uint32_t crc = 0;
  for (size_t at = 0; at < even; at += slice.size()) {
    size_t n = std::min(slice.size(), even - at);
    for (size_t k = 0; k < n; k += 2) {
      slice[k] = data[at + k + 1];
      slice[k + 1] = data[at + k];
    }
    crc = ZlibCrc(crc, slice.data(), n);
  }
  return crc;
}

int CatalogueRowNamed(const std::string& name) {
  for (int row = 0; row < Catalogue::BuiltIn().RowCount(); ++row) {
    if (Catalogue::BuiltIn().DisplayName(row) == name) return row;
  }
  return -1;
}

std::string Gzip(const std::string& bytes) {
  // A gzip stream in memory: deflate with a gzip wrapper (window bits 15 + 16).
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string Flipped(std::string bytes, size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
  return bytes;
}

}  // namespace vorn::testing
