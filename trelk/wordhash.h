// The word hash: 64 bits of a word's bytes under a secret key (wordkey in
// wordset.h says why it has one), read eight bytes at a time. Inline: every
// accepted word is hashed.
#ifndef TRELK_WORDHASH_H
#define TRELK_WORDHASH_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "memloads.h"

namespace wordhash {

// The 128-bit product of `a` and `b`, its halves folded into one: every bit
// of the result depends on every bit of both.
inline std::uint64_t foldmul(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ using wide = unsigned __int128;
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

// A 64-bit hash of the word's bytes under the three words of `key`.
inline std::uint64_t hashword(std::string_view word, const std::uint64_t* key) {
  const char* p = word.data();
  const std::size_t size = word.size();
  std::uint64_t h = key[0] ^ (static_cast<std::uint64_t>(size) * 0x9e3779b97f4a7c15u);
  std::size_t n = size;
  for (; n > 8; n -= 8, p += 8) h = foldmul(memloads::load64(p) ^ key[1], h ^ key[2]);
  h = foldmul(memloads::tail64(p, n) ^ key[1], h ^ key[2]);
  return foldmul(h, 0xc4ceb9fe1a85ec53u ^ key[0]);
}

}  // namespace wordhash

#endif  // TRELK_WORDHASH_H
