// Small helpers for memory: fetching ahead of use, loads of a few bytes at
// any address without a call, and freed memory handed back to the system.
#ifndef TRELK_MEMLOADS_H
#define TRELK_MEMLOADS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace memloads {

// Asks for the memory at `p` ahead of its use, where the compiler can.
inline void prefetch(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

inline std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline std::uint64_t load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store64(char* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }
inline void store32(char* p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }

// Copies the `n` bytes at `from` to `to`: a word of 4 to 16 bytes, as most
// are, by two loads and two stores that may overlap, without a call.
inline void copyword(char* to, const char* from, std::size_t n) {
  if (n >= 8 && n <= 16) {
    const std::uint64_t head = load64(from), tail = load64(from + n - 8);
    store64(to, head);
    store64(to + n - 8, tail);
  } else if (n >= 4 && n < 8) {
    const auto head = static_cast<std::uint32_t>(load32(from));
    const auto tail = static_cast<std::uint32_t>(load32(from + n - 4));
    store32(to, head);
    store32(to + n - 4, tail);
  } else {
    std::memcpy(to, from, n);
  }
}

// The last up to eight bytes of a word as one number, read without a byte
// past its end and without a call: two overlapping loads where a word is
// shorter than eight bytes. The length, mixed in apart, tells the overlaps
// apart.
inline std::uint64_t tail64(const char* p, std::size_t n) {
  if (n >= 8) return load64(p + n - 8);
  if (n >= 4) return load32(p) | load32(p + n - 4) << 32;
  if (n == 0) return 0;
  return static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) |
         static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
         static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
}

// Hands the memory that the run has freed back to the system. glibc keeps
// freed blocks with the process, in the heaps of the threads that took them:
// tables outgrown, parcels, a store's tables let go before the sort. The
// Windows heap hands big blocks back as they are freed.
inline void handback() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace memloads

#endif  // TRELK_MEMLOADS_H
