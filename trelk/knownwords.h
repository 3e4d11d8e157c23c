// The words a reading thread has lately handed to the store, kept where its
// cache has them: most tokens of a text are a few thousand words said again
// and again, and a word known here costs one compare, not a hash, a copy for
// the partitions and a lookup in them.
#ifndef TRELK_KNOWNWORDS_H
#define TRELK_KNOWNWORDS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "memloads.h"

class knownwords {
 public:
  knownwords() : slots_(new slot[slotcount]()) {}

  // True when `word` was handed to the store before and is still known
  // here. When not, the caller hands it over now, and it is known from then
  // on, in place of whatever word shared its slot: a slot holds one word,
  // so words that crowd a slot (by chance, or crafted so) only fall back to
  // the store's own way. Words of 4 to 16 bytes are known, the others never.
  bool known(std::string_view word) {
    const std::size_t n = word.size();
    if (n < 4 || n > 16) return false;
    const char* p = word.data();
    // The word's bytes as two numbers, from loads that may overlap: with
    // its length, they are the word.
    std::uint64_t a, b = 0;
    if (n < 8) {
      a = memloads::load32(p) | memloads::load32(p + n - 4) << 32;
    } else {
      a = memloads::load64(p);
      b = memloads::load64(p + n - 8);
    }
    // Words whose loads agree (eight a's and nine) share a slot; their
    // sizes tell them apart.
    slot& s = slots_[slotof(a, b)];
    if (s.a == a && s.b == b && s.size == n) return true;
    s = {a, b, n};
    return false;
  }

 private:
  // Two to a cache line. 16,384 of them (512 KiB) know nearly every token
  // of real books and stay in a core's own cache; more cost memory for a
  // few per cent (BENCHMARKS.md).
  struct alignas(32) slot {
    std::uint64_t a, b, size;  // size 0: free
  };
  static constexpr int slotbits = 14;
  static constexpr std::size_t slotcount = std::size_t{1} << slotbits;

  static std::size_t slotof(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t mixed = (a ^ (b << 7 | b >> 57)) * 0x9e3779b97f4a7c15u;
    return static_cast<std::size_t>(mixed >> (64 - slotbits));
  }

  std::unique_ptr<slot[]> slots_;
};

#endif  // TRELK_KNOWNWORDS_H
