// Numbers of fixed width loaded from bytes in a stated order, whatever the order of the machine.
// Each is one unaligned load (and a byte swap where the orders differ), so a hot loop may call
// them freely.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace vorn {
namespace byte_loads_internal {

template <typename T>
inline T LoadNative(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint16_t Swap(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t Swap(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t Swap(uint64_t v) { return __builtin_bswap64(v); }

template <typename T>
inline T LoadLittle(const uint8_t* p) {
  const T v = LoadNative<T>(p);
  if constexpr (std::endian::native == std::endian::little) {
    return v;
  } else {
    return Swap(v);
  }
}

template <typename T>
inline T LoadBig(const uint8_t* p) {
  const T v = LoadNative<T>(p);
  if constexpr (std::endian::native == std::endian::big) {
    return v;
  } else {
    return Swap(v);
  }
}

}  // namespace byte_loads_internal

inline uint16_t LoadLe16(const uint8_t* p) { return byte_loads_internal::LoadLittle<uint16_t>(p); }
inline uint32_t LoadLe32(const uint8_t* p) { return byte_loads_internal::LoadLittle<uint32_t>(p); }
inline uint64_t LoadLe64(const uint8_t* p) { return byte_loads_internal::LoadLittle<uint64_t>(p); }
inline uint16_t LoadBe16(const uint8_t* p) { return byte_loads_internal::LoadBig<uint16_t>(p); }
inline uint32_t LoadBe32(const uint8_t* p) { return byte_loads_internal::LoadBig<uint32_t>(p); }
inline uint64_t LoadBe64(const uint8_t* p) { return byte_loads_internal::LoadBig<uint64_t>(p); }

}  // namespace vorn
