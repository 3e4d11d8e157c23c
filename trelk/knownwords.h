// The words a reading thread has lately handed to the store, kept where its
// cache has them: most tokens of a text are a few thousand words said again
// and again, and a word known here costs one compare, not a hash, a copy for
// the partitions and a lookup in them.
#ifndef TRELK_KNOWNWORDS_H
#define TRELK_KNOWNWORDS_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

#include "memloads.h"
#include "trelk.h"
#include "wordhash.h"

class knownwords {
 public:
  // The sizes of the words a table knows: from the rules' shortest word (no
  // shorter one is ever handed to it), but four bytes at least, which the
  // four loads need, to the most that four loads of four bytes cover. A
  // word of another size is never known: the table gives way to the store,
  // at any sizes the rules have (none, when the shortest word is longer).
  static constexpr std::size_t shortestknown = shortestword > 4 ? shortestword : 4;
  static constexpr bool knowsany = shortestknown <= 16;
  static constexpr std::size_t longestknown = knowsany ? 16 : 0;

  // A table whose slots are chosen under the keys that `seed` gives, a
  // run's secret as the store's hash key is: without them, nobody can write
  // a file whose words all take a few slots and so are never known.
  explicit knownwords(std::uint64_t seed)
      : ka_(mixkey(seed ^ 0x243f6a8885a308d3u)),
        kb_(mixkey(seed ^ 0x13198a2e03707344u)),
        kc_(mixkey(seed ^ 0xa4093822299f31d0u) | 1) {
    maketable(firstbits);
  }

  // Calls `unknown(word)` for each of the `count` words at `batch` that was
  // not handed to the store before, or is no longer known here: the caller
  // hands it over then, and it is known from then on, in place of whatever
  // word shared its slot. A slot holds one word, so words that crowd a slot
  // (by chance, or crafted so) only fall back to the store's own way. Words
  // of shortestknown to longestknown bytes are known, the others never.
  template <class Unknown>
  void sift(const std::string_view* batch, std::size_t count, Unknown&& unknown) {
    if constexpr (!knowsany) {
      for (std::size_t k = 0; k < count; ++k) unknown(batch[k]);
      return;
    }
    // A table starts small, and grows to its full size (emptied: it only
    // saves work) once it has seen four words a slot: a short text, or a
    // run of the fuzzer, need not pay for the pages of a big one.
    seen_ += count;
    if (bits_ < fullbits && seen_ > std::size_t{4} << bits_) maketable(fullbits);
    // A slice's unknown words are kept, then handed over together.
    constexpr std::size_t slice = 256;
    std::string_view fresh[slice];
    for (std::size_t from = 0; from < count; from += slice) {
      const std::size_t end = std::min(count, from + slice);
      // First the slot of each word of the slice, fetched on its way into
      // the cache; then each word looked up in its slot, in order. The
      // lookups wait neither for the multiplies nor for the slots.
      std::uint64_t loads[slice][2];
      std::uint32_t where[slice];
      constexpr std::uint32_t nowhere = UINT32_MAX;
      for (std::size_t k = from; k < end; ++k) {
        const std::string_view word = batch[k];
        const std::size_t n = word.size();
        if (n - shortestknown > longestknown - shortestknown) {  // never known
          where[k - from] = nowhere;
          continue;
        }
        // The word's bytes as four loads, at offsets that cover it whatever
        // its size: with the size, they are the word. Words whose loads
        // agree (eight a's and nine) are told apart by their sizes, in the
        // slot and in the compare.
        const char* p = word.data();
        const loadplaces at = placesof[n];
        const std::uint64_t a = memloads::load32(p) | memloads::load32(p + at.second) << 32;
        const std::uint64_t b = memloads::load32(p + at.third) | memloads::load32(p + n - 4) << 32;
        const std::size_t i = slotof(a, b, n);
        memloads::prefetch(&slots_[i]);
        loads[k - from][0] = a;
        loads[k - from][1] = b;
        where[k - from] = static_cast<std::uint32_t>(i);
      }
      std::size_t m = 0;
      // No branch on what a word is: a fifth of a book's words are not
      // known, at random, and so are its words' sizes; guesses wrong that
      // often would cost more than the loads. Every word is written to its
      // slot, the same bytes again where known, and kept for `unknown` by
      // the count.
      for (std::size_t k = from; k < end; ++k) {
        const std::string_view word = batch[k];
        if (where[k - from] == nowhere) {
          fresh[m++] = word;
          continue;
        }
        const std::uint64_t a = loads[k - from][0], b = loads[k - from][1];
        const std::size_t n = word.size();
        slot& s = slots_[where[k - from]];
        const bool known = (s.a == a) & (s.b == b) & (s.size == n);
        s = {a, b, n};
        fresh[m] = word;
        m += known ? 0 : 1;
      }
      for (std::size_t k = 0; k < m; ++k) unknown(fresh[k]);
    }
  }

 private:
  // Two to a cache line. At full size the table knows nearly every token of
  // real books and still stays in a core's own cache; a bigger one costs
  // memory for little (BENCHMARKS.md has the figures).
  struct alignas(32) slot {
    std::uint64_t a, b, size;  // size 0: free
  };
  static constexpr int firstbits = 10, fullbits = 14;

  // Where the second and third loads of a word of n bytes (4 to 16) start:
  // a third and two thirds of the way to the last, looked up rather than
  // divided in the loop.
  struct loadplaces {
    std::uint8_t second, third;
  };
  static constexpr std::array<loadplaces, longestknown + 1> placesof = [] {
    std::array<loadplaces, longestknown + 1> places{};
    for (std::size_t n = 4; n < places.size(); ++n) {
      places[n] = {static_cast<std::uint8_t>((n - 4) / 3),
                   static_cast<std::uint8_t>((n - 4) * 2 / 3)};
    }
    return places;
  }();

  // A key of 64 bits from `x`, every bit of it hanging on every bit of x.
  static constexpr std::uint64_t mixkey(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    return x ^ (x >> 31);
  }

  // The slot of the word whose loads are `a` and `b` and whose size is `n`.
  // The 128-bit product of the keyed loads hangs on every bit of both, and
  // its halves folded into one (wordhash::foldmul) are no linear function
  // of the word's bytes; a second multiply carries every bit of that up
  // into the top bits that choose the slot. Without it, the top bits alone
  // move as a linear function of a byte or two that change, and such a
  // function can fold a family of words alike but for those bytes into a
  // few slots under some keys. (A sum of 64-bit products carries a change
  // only upward: words alike but for the top byte of each load would share
  // a few slots whatever the keys.) The size goes in with the first load,
  // so words whose loads agree (eight a's and nine) take slots apart too.
  std::size_t slotof(std::uint64_t a, std::uint64_t b, std::size_t n) const {
    const std::uint64_t h = wordhash::foldmul(a ^ ka_ ^ n, b ^ kb_) * kc_;
    return static_cast<std::size_t>(h >> (64 - bits_));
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
  std::uint64_t ka_, kb_, kc_;
};

#endif  // TRELK_KNOWNWORDS_H
