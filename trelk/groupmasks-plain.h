// The kinds of a group's bytes read from the byte tables, a byte at a time:
// the classification for a processor without the vector steps.
#ifndef TRELK_GROUPMASKS_PLAIN_H
#define TRELK_GROUPMASKS_PLAIN_H

#include <cstddef>
#include <cstdint>

#include "bytetables.h"
#include "groupkinds.h"
#include "trelk.h"
#include "wordsplit.h"

struct plainkinds {
  static constexpr const char* name = "plain";
  static constexpr bool built = true;
  static bool runs() { return true; }

  template <class Taker>
  [[gnu::flatten]] static unsigned char* split(unsigned char* p, unsigned char* end, Taker& taker) {
    return splitgroups<plainkinds>(p, end, taker);
  }

  template <bool lower>
  [[gnu::always_inline]] static inline groupkinds classify(unsigned char* p) {
    // A byte's kind is its two bits: the separator's, and the space's.
    static_assert(separatorbyte == 2 && spacebyte == 1 && wordbyte == 0);
    groupkinds kinds = {0, 0, 0};
    for (std::size_t k = 0; k < 64; ++k) {
      const unsigned char b = p[k];
      const std::uint64_t kind = kindtable[b];
      kinds.separators |= (kind >> 1) << k;
      kinds.spaces |= (kind & 1) << k;
      kinds.hyphens |= std::uint64_t{b == hyphen} << k;
      if (lower) p[k] = lowertable[b];
    }
    return kinds;
  }
};

#endif  // TRELK_GROUPMASKS_PLAIN_H
