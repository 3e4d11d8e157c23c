// The bit questions the scanner asks of the 64-bit masks of a group of
// bytes, bit k standing for byte k.
#ifndef TRELK_GROUPBITS_H
#define TRELK_GROUPBITS_H

#include <cstdint>

namespace groupbits {

// The place of the lowest set bit of `x`, which is not 0.
inline unsigned lowest(std::uint64_t x) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctzll(x));
#else
  unsigned k = 0;
  while ((x & 1) == 0) x >>= 1, ++k;
  return k;
#endif
}

// The place of the highest set bit of `x`, which is not 0.
inline unsigned highest(std::uint64_t x) {
#if defined(__GNUC__)
  return static_cast<unsigned>(63 - __builtin_clzll(x));
#else
  unsigned k = 0;
  while (x >>= 1) ++k;
  return k;
#endif
}

// The set bits of `x`, without the call that the compiler makes of
// __builtin_popcountll for a processor that may lack POPCNT.
inline int count(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

}  // namespace groupbits

#endif  // TRELK_GROUPBITS_H
