// The 7z header, parsed: its tree of properties read into the blocks (folders) with their coders,
// packed streams and substreams, and the members with their names, sizes and stored CRC-32s.
// Every count and size is checked against the bytes left before it is used.
//
// The header is a tree of properties, each an id (a NUMBER) followed by its data; id 0 ends a
// list. A NUMBER is one to nine bytes: the count of leading one bits of the first byte says how
// many bytes follow (little-endian), and the rest of the first byte gives the high bits.
//
//   Header (0x01)            [ArchiveProperties 0x02] [MainStreamsInfo 0x04] [FilesInfo 0x05] 0
//   EncodedHeader (0x17)     a StreamsInfo whose one block, decoded, is the header (which may
//                            be encoded again)
//   StreamsInfo              [PackInfo 0x06] [UnpackInfo 0x07] [SubStreamsInfo 0x08] 0
//   PackInfo                 NUMBER packPos, NUMBER count, [Size 0x09: count NUMBERs]
//                            [CRC 0x0A: digests], 0
//   UnpackInfo               Folder 0x0B, NUMBER blocks, byte external (0), blocks,
//                            CodersUnpackSize 0x0C: a NUMBER for every output stream of every
//                            block, [CRC 0x0A: a digest per block], 0
//   block (folder)           NUMBER coders, coders, then for every output stream but one a bind
//                            pair (NUMBER in index, NUMBER out index) joining it to the input of
//                            another coder, then, where more than one input is left unbound, a
//                            NUMBER per packed stream naming its input
//   coder                    byte: id size (bits 0-3), several streams (0x10), properties
//                            (0x20); the id (big-endian); [NUMBER ins, NUMBER outs];
//                            [NUMBER size, properties]
//   SubStreamsInfo           [NumUnpackStream 0x0D: a NUMBER per block] [Size 0x09: the sizes of
//                            every stream of a block but its last] [CRC 0x0A: digests of the
//                            streams whose CRC is not their block's] 0
//   digests                  byte all-defined, else a bit vector; a UINT32 per defined one
//   FilesInfo                NUMBER files, then properties (NUMBER id, NUMBER size, data):
//                            EmptyStream 0x0E and EmptyFile 0x0F (bit vectors), Name 0x11 (byte
//                            external, then UTF-16LE names, each ending in a zero), WinAttributes
//                            0x15, times and others passed over by their size; 0
//
// Bit vectors hold their first item in the top bit of their first byte. The files that have a
// stream take the streams in order, block by block; a block that holds one stream and has a
// digest of its own gives that stream its CRC, which the substream digests then leave out.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archive/codec_streams.h"
#include "archive/sevenzip_reader.h"

namespace vorn::sevenzip {

// A coder as a block lists it.
struct CoderInfo {
  uint64_t id = 0;  // the method id's bytes, big-endian
  uint64_t ins = 1;
  uint64_t outs = 1;
  std::vector<uint8_t> properties;
};

// A method by the id 7z gives it: a codec, a filter after one, encryption, or another the reader
// names but does not decode.
struct MethodInfo {
  uint64_t id;
  const char* name;
  enum Role { kCodec, kFilter, kEncryption, kOther } role;
  Codec codec;
  FilterKind filter;
};
const MethodInfo* FindMethod(uint64_t id);
// The method's name, or its id in hexadecimal.
std::string MethodName(uint64_t id);

// A block as the header gives it, before its coders are understood.
struct BlockInfo {
  std::vector<CoderInfo> coders;
  std::vector<std::pair<uint64_t, uint64_t>> bindPairs;  // (in index, out index)
  std::vector<uint64_t> packedInputs;                    // in indices, one per packed stream
  std::vector<uint64_t> outSizes;                        // one per output stream
  uint64_t outs = 0;
  uint64_t ins = 0;
  bool hasCrc = false;
  uint32_t crc = 0;
};

// The size of a block's unpacked stream: that of the output no bind pair takes.
uint64_t BlockSize(const BlockInfo& b);

struct StreamsInfo {
  uint64_t packPos = 0;  // where the first packed stream starts, after the signature header
  std::vector<uint64_t> packSizes;
  std::vector<BlockInfo> blocks;
  // The streams the blocks hold, block by block.
  std::vector<uint64_t> streamsPerBlock;
  std::vector<uint64_t> streamSizes;
  std::vector<bool> streamHasCrc;
  std::vector<uint32_t> streamCrcs;
};

enum class HeaderKind {
  kHeader,             // streams and members
  kEncodedHeader,      // streams whose one block is the header
  kAdditionalStreams,  // a header that keeps parts of itself elsewhere: never written, refused
  kDamaged,
};

struct ParsedHeader {
  StreamsInfo streams;
  std::vector<SevenZipMember> members;  // a header's; an encoded one has none
};

// Parses size bytes of a header (a whole one, or an encoded one's).
HeaderKind ParseHeader(const uint8_t* data, size_t size, ParsedHeader* out);

}  // namespace vorn::sevenzip
