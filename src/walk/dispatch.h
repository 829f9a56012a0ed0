// Routing of each file the walk finds: ZIP, RAR, gzip, or a candidate plain image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn {

struct FileIdentity;
struct RunContext;

// Gzip files whose trailer announces more than this many bytes are passed over.
inline constexpr uint32_t kMaxGzipImageSize = 0x4100000;

// Plain files are read in pieces of this size, each checksummed while it is in the cache.
inline constexpr size_t kPlainReadPiece = 512 * 1024;

// Hands the file name (bare, in the current directory) to the route its name ends with. The
// walk may pass the identity of the file the name led to as it looked it up, just now.
void Dispatch(RunContext& ctx, const std::string& name, uint32_t size,
              const FileIdentity* identity = nullptr);

// Reads a file whose name ends with an image extension whole and hands it to recognition.
void DispatchPlainFile(RunContext& ctx, const std::string& name, uint32_t size,
                       const FileIdentity* identity = nullptr);

// Whether Dispatch takes a file straight to the plain-file route and reads it only for its
// checksums and first bytes: the files the read-ahead threads may read for it.
bool ReadForChecksumsOnly(const RunContext& ctx, const std::string& name, uint32_t size);

}  // namespace vorn
