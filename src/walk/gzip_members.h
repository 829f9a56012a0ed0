// Inflating a gzip file: every member in turn, each checked against its trailer, into the image
// buffer as one image, the way gzip -d reads a file that `cat a.gz b.gz` made.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

class ByteSource;
struct RunContext;

// A gzip file is read in pieces of this size.
inline constexpr size_t kGzipReadPiece = 256 * 1024;

enum class GzipVerdict {
  kImage,     // every member inflated and matched its trailer; the image is in the buffer
  kDamaged,   // a member is damaged or cut short, or the bytes after the last are no padding
  kTooLarge,  // the members hold more than any image; the rest of the file was not read
  kNoBuffer,  // the image buffer could not grow (reported)
};

// Inflates the members of file one after another into the image buffer, growing it as needed
// up to the largest image, and sets *length to the bytes inflated when the verdict is kImage.
// Zeros after the last member are padding, as gzip takes them; any other byte there has to
// start a member.
GzipVerdict InflateGzipMembers(RunContext& ctx, ByteSource& file, uint32_t* length);

// Whether a member header (the magic, the deflate method and a flag byte without reserved bits)
// appears anywhere after the first byte of file. A gzip file without one holds a single member,
// so its trailer's CRC-32 covers the whole image; one with a match may hold several, or the
// compressed bytes fell that way by chance, and only inflating tells. A file that cannot be read
// to its end counts as a match.
bool MayHoldSeveralMembers(ByteSource& file);

}  // namespace vorn
