// SHA-1 by libgcrypt, and the big-endian digest of an image taken through a small buffer.
#include "ident/sha1.h"

#include <gcrypt.h>

#include <algorithm>
#include <memory>

#include "ident/byte_order.h"

namespace vorn {
namespace {

constexpr size_t kDigestBytes = 20;

// libgcrypt wants gcry_check_version called before anything else, and its set-up declared
// finished before use. The program keeps no secrets, so the secure memory pool (and the
// privileges it would want) is turned off. Should some other part of the process have set the
// library up already, that set-up stands. A function-local static makes this once per process
// and safe under threads.
bool LibraryReady() {
  static const bool ready = [] {
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;
    if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
      gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
      gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
    return true;
  }();
  return ready;
}

std::string LowerHex(const unsigned char* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(count * 2, '0');
  for (size_t i = 0; i < count; ++i) {
    hex[2 * i] = kDigits[bytes[i] >> 4];
    hex[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

// Swapped images are converted this much at a time: small enough to stay in the cache between
// the conversion and the digest, large enough that the per-call cost vanishes. A multiple of 4,
// so that pairs and words never straddle two pieces.
constexpr size_t kPieceBytes = 64 * 1024;

}  // namespace

Sha1::Sha1() {
  if (!LibraryReady() || gcry_md_open(&handle_, GCRY_MD_SHA1, 0) != 0) handle_ = nullptr;
}

Sha1::~Sha1() {
  if (handle_ != nullptr) gcry_md_close(handle_);
}

void Sha1::Update(const uint8_t* data, size_t length) {
  if (handle_ != nullptr && data != nullptr && length > 0) gcry_md_write(handle_, data, length);
}

std::string Sha1::Finish() {
  if (handle_ == nullptr) return {};
  const std::string hex = LowerHex(gcry_md_read(handle_, GCRY_MD_SHA1), kDigestBytes);
  gcry_md_reset(handle_);
  return hex;
}

std::string Sha1OfBigEndian(const uint8_t* image, size_t length) {
  Sha1 sha1;
  if (image == nullptr) length = 0;
  const uint8_t order = length > 0 ? image[0] : 0;
  if (order != 0x37 && order != 0x40) {
    sha1.Update(image, length);
    return sha1.Finish();
  }
  const size_t unit = order == 0x37 ? 2 : 4;
  const size_t whole = length - length % unit;
  const auto piece = std::make_unique_for_overwrite<uint8_t[]>(kPieceBytes);
  for (size_t done = 0; done < whole;) {
    const size_t bytes = std::min(kPieceBytes, whole - done);
    if (unit == 2) {
      CopySwappingBytePairs(piece.get(), image + done, bytes / 2);
    } else {
      // b0 b1 b2 b3 -> b2 b3 b0 b1 -> b3 b2 b1 b0
      CopySwappingHalfWords(piece.get(), image + done, bytes / 4);
      SwapBytePairs(piece.get(), bytes / 2);
    }
    sha1.Update(piece.get(), bytes);
    done += bytes;
  }
  sha1.Update(image + whole, length - whole);
  return sha1.Finish();
}

}  // namespace vorn
