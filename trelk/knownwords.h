// The words a reading thread has lately handed to the store, kept where its
// cache has them: most tokens of a text are a few thousand words said again
// and again, and a word known here costs one compare, not a hash, a copy for
// the partitions and a lookup in them.
#ifndef TRELK_KNOWNWORDS_H
#define TRELK_KNOWNWORDS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

#include "memloads.h"
#include "trelk.h"

class knownwords {
 public:
  // A table whose slots are chosen under the two odd multipliers that
  // `seed` gives, a run's secret as the store's hash key is: without them,
  // nobody can write a file whose words all take one slot and so are never
  // known.
  explicit knownwords(std::uint64_t seed)
      : ka_((seed * 0x9e3779b97f4a7c15u) | 1),
        kb_(((seed ^ 0x94d049bb133111ebu) * 0xbf58476d1ce4e5b9u) | 1) {
    maketable(firstbits);
  }

  // Calls `unknown(word)` for each of the `count` words at `batch` that was
  // not handed to the store before, or is no longer known here: the caller
  // hands it over then, and it is known from then on, in place of whatever
  // word shared its slot. A slot holds one word, so words that crowd a slot
  // (by chance, or crafted so) only fall back to the store's own way. Words
  // of 4 to 16 bytes are known, the others never.
  template <class Unknown>
  void sift(const std::string_view* batch, std::size_t count, Unknown&& unknown) {
    // A table starts small, and grows to its full size (emptied: it only
    // saves work) once it has seen four words a slot: a short text, or a
    // run of the fuzzer, need not pay for the pages of a big one.
    seen_ += count;
    if (bits_ < fullbits && seen_ > std::size_t{4} << bits_) maketable(fullbits);
    constexpr std::size_t group = 256;
    std::string_view fresh[group];
    for (std::size_t from = 0; from < count; from += group) {
      const std::size_t end = std::min(count, from + group);
      std::size_t m = 0;
      // No branch on what a word is: a fifth of a book's words are not
      // known, at random, and so are its words' sizes; guesses wrong that
      // often would cost more than the loads. Every word is written to its
      // slot, the same bytes again where known, and kept for `unknown` by
      // the count.
      for (std::size_t k = from; k < end; ++k) {
        const std::string_view word = batch[k];
        const std::size_t n = word.size();
        static_assert(shortestword >= 4, "the four loads need a word of four bytes");
        // Shorter than the rules' shortest word or longer than 16: never known.
        if (n - shortestword > 16 - shortestword) {
          fresh[m++] = word;
          continue;
        }
        // The word's bytes as four loads, at offsets that cover it whatever
        // its size: with the size, they are the word. Words whose loads
        // agree (eight a's and nine) may share a slot; their sizes tell
        // them apart.
        const char* p = word.data();
        const std::uint64_t a = memloads::load32(p) | memloads::load32(p + (n - 4) / 3) << 32;
        const std::uint64_t b = memloads::load32(p + (n - 4) * 2 / 3) | memloads::load32(p + n - 4)
                                                                            << 32;
        slot& s = slots_[slotof(a, b)];
        const bool known = (s.a == a) & (s.b == b) & (s.size == n);
        s = {a, b, n};
        fresh[m] = word;
        m += known ? 0 : 1;
      }
      for (std::size_t k = 0; k < m; ++k) unknown(fresh[k]);
    }
  }

 private:
  // Two to a cache line. 16,384 of them (512 KiB) know nearly every token
  // of real books and stay in a core's own cache; more cost memory for a
  // few per cent (BENCHMARKS.md). A table starts with 1,024.
  struct alignas(32) slot {
    std::uint64_t a, b, size;  // size 0: free
  };
  static constexpr int firstbits = 10, fullbits = 14;

  std::size_t slotof(std::uint64_t a, std::uint64_t b) const {
    return static_cast<std::size_t>((a * ka_ + b * kb_) >> (64 - bits_));
  }

  // An empty table of 2^bits slots in place of the one there is. Zeroed by
  // calloc, which takes fresh pages from the system as they are, zero
  // already: a text touches only the slots it uses, where writing the zeros
  // would take the whole table first.
  void maketable(int bits) {
    const std::size_t count = std::size_t{1} << bits;
    memory_.reset(std::calloc(count + 1, sizeof(slot)));
    if (!memory_) throw std::bad_alloc();
    void* at = memory_.get();
    std::size_t room = (count + 1) * sizeof(slot);
    slots_ = static_cast<slot*>(std::align(alignof(slot), count * sizeof(slot), at, room));
    bits_ = bits;
  }

  struct freememory {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<void, freememory> memory_;
  slot* slots_ = nullptr;
  int bits_ = 0;
  std::size_t seen_ = 0;  // words sifted
  std::uint64_t ka_, kb_;
};

#endif  // TRELK_KNOWNWORDS_H
