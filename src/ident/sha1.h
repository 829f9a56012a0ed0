// SHA-1 digests (by libgcrypt), and the digest of an image in big-endian order whatever order
// it is stored in, as DAT lists give it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct gcry_md_handle;  // libgcrypt's digest state (gcry_md_hd_t), kept out of this header

namespace vorn {

// A SHA-1 digest taken piece by piece: Update with the message's bytes in order, then Finish.
// libgcrypt is set up on first use, once per process, whichever thread gets there first.
class Sha1 {
 public:
  Sha1();
  ~Sha1();
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;

  void Update(const uint8_t* data, size_t length);
  // The digest of everything given since construction or the last Finish, as 40 lower-case
  // hex digits; the object then starts a new message. Empty when libgcrypt could not be set up
  // (too old a library at run time, or it refused the digest): such a value matches no list.
  std::string Finish();

 private:
  gcry_md_handle* handle_ = nullptr;
};

// The SHA-1 of an image as it reads in big-endian order (80 37 12 40), its stored order told by
// the first byte: 0x37 byte-swapped (each 16-bit pair exchanged), 0x40 word-swapped (the four
// bytes of each 32-bit word reversed), anything else taken as stored. The image is only read.
// A byte-swapped image's odd last byte, and the one to three bytes after a word-swapped image's
// last whole word, count as they are stored.
std::string Sha1OfBigEndian(const uint8_t* image, size_t length);

}  // namespace vorn
