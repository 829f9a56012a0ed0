// The archive routes of the dispatcher: images inside ZIP, RAR and 7z archives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/byte_source.h"

namespace vorn {

struct RunContext;

// Opens the bytes of the archive a route reads; nullptr, with *error set where error is not
// null, when they cannot be opened. A route opens them anew for each pass over an archive (and
// for the listing of a RAR one), and lets them go before a recognition that may move the file.
using ArchiveOpener = std::function<std::unique_ptr<ByteSource>(FileSourceError* error)>;

// The routes for the archive the walk found as name (bare, in the current directory) with size;
// an archive that cannot be read as one takes the plain-file route.
void DispatchZipArchive(RunContext& ctx, const std::string& name, uint32_t size,
                        const ArchiveOpener& open);
void DispatchRarArchive(RunContext& ctx, const std::string& name, uint32_t size,
                        const ArchiveOpener& open);
void DispatchSevenZipArchive(RunContext& ctx, const std::string& name, uint32_t size,
                             const ArchiveOpener& open);

}  // namespace vorn
