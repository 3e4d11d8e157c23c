// The word hash: 64 bits of a word's bytes under a secret key, read eight
// bytes at a time. Inline, because the set and the partitioned reader hash
// every accepted word. Beside it, the small memory helpers it and the set use.
#ifndef TRELK_WORDHASH_H
#define TRELK_WORDHASH_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace wordhash {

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

// The 128-bit product of `a` and `b`, its halves folded into one: every bit
// of the result depends on every bit of both.
inline std::uint64_t foldmul(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ typedef unsigned __int128 wide;
  const wide product = static_cast<wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
#else
  const std::uint64_t al = a & 0xffffffffu, ah = a >> 32, bl = b & 0xffffffffu, bh = b >> 32;
  const std::uint64_t ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
  const std::uint64_t mid = (ll >> 32) + (lh & 0xffffffffu) + (hl & 0xffffffffu);
  const std::uint64_t low = (mid << 32) | (ll & 0xffffffffu);
  const std::uint64_t high = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
  return low ^ high;
#endif
}

// A 64-bit hash of the word's bytes under a set's secret key, eight bytes at
// a time. A key drawn at random for each set is what keeps a crafted file
// from piling its words onto one run of table slots: without the key nobody
// can tell which words would share their slots.
inline std::uint64_t hashword(std::string_view word, const std::uint64_t* key) {
  const char* p = word.data();
  const std::size_t size = word.size();
  std::uint64_t h = key[0] ^ (static_cast<std::uint64_t>(size) * 0x9e3779b97f4a7c15u);
  std::size_t n = size;
  for (; n > 8; n -= 8, p += 8) h = foldmul(load64(p) ^ key[1], h ^ key[2]);
  h = foldmul(tail64(p, n) ^ key[1], h ^ key[2]);
  return foldmul(h, 0xc4ceb9fe1a85ec53u ^ key[0]);
}

}  // namespace wordhash

#endif  // TRELK_WORDHASH_H
