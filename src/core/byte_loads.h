// Numbers of fixed width loaded from bytes in a stated order, whatever the order of the machine.
// Each is one unaligned load (and a byte swap where the orders differ), so a hot loop may call
// them freely.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace vorn {
namespace byte_loads_internal {

inline uint16_t Swap(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t Swap(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t Swap(uint64_t v) { return __builtin_bswap64(v); }

}  // namespace byte_loads_internal

// A number of type T stored at p in the given byte order.
template <typename T, std::endian order>
inline T LoadOrdered(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (order != std::endian::native) v = byte_loads_internal::Swap(v);
  return v;
}

inline uint16_t LoadLe16(const uint8_t* p) { return LoadOrdered<uint16_t, std::endian::little>(p); }
inline uint32_t LoadLe32(const uint8_t* p) { return LoadOrdered<uint32_t, std::endian::little>(p); }
inline uint64_t LoadLe64(const uint8_t* p) { return LoadOrdered<uint64_t, std::endian::little>(p); }
inline uint16_t LoadBe16(const uint8_t* p) { return LoadOrdered<uint16_t, std::endian::big>(p); }
inline uint32_t LoadBe32(const uint8_t* p) { return LoadOrdered<uint32_t, std::endian::big>(p); }
inline uint64_t LoadBe64(const uint8_t* p) { return LoadOrdered<uint64_t, std::endian::big>(p); }

}  // namespace vorn
