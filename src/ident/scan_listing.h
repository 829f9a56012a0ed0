// The scan listing: one line per image in the catalogue's own row form, with header details
// for unknown images (for all of them with "deep").
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vorn {

struct RunContext;

// Lists one recognised image, known or not to the catalogue; the buffer holds it in big-endian
// order.
void WriteScanEntry(RunContext& ctx, uint32_t firstCrc, uint32_t secondCrc, bool known,
                    const std::string& sourceName, uint32_t length);

// The two detail lines read from the cartridge header; nothing for images under 4 MiB.
void WriteDeepDetails(std::FILE* log, const uint8_t* image, uint32_t length);

// The source name without its extension; a name whose only dot is its first character, or that
// has none, stays whole.
std::string ListingName(const std::string& sourceName);

}  // namespace vorn
