// The order of the words: a radix sort on the first eight bytes, then
// comparisons, shared among threads, over the words of many sets at once.

#include "wordorder.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "memloads.h"
#include "threads.h"

using memloads::prefetch;

namespace {

// A word's record with its first eight bytes as a number that orders as the
// bytes do (missing bytes count as 0): most words are told apart by that
// number alone, without a look at their bytes.
struct keyedword {
  std::uint64_t key;
  const char* record;
};

// Spreads words that agree in their first `byte` key bytes into one bucket
// per value of the next byte, in order; bucket d is [start[d], start[d + 1]).
void spreadbybyte(keyedword* words, keyedword* scratch, std::size_t n, int byte,
                  std::size_t (&start)[257]) {
  const auto digit = [byte](const keyedword& w) {
    return static_cast<std::size_t>(w.key >> (56 - 8 * byte) & 0xff);
  };
  std::fill(start, start + 257, std::size_t{0});
  for (std::size_t k = 0; k < n; ++k) ++start[digit(words[k]) + 1];
  for (std::size_t d = 1; d <= 256; ++d) start[d] += start[d - 1];
  for (std::size_t d = 0; d < 256; ++d) {
    // One bucket holds them all: nothing to move at this byte.
    if (start[d + 1] - start[d] == n) return;
  }
  std::size_t at[256];
  std::copy(start, start + 256, at);
  for (std::size_t k = 0; k < n; ++k) scratch[at[digit(words[k])]++] = words[k];
  std::copy(scratch, scratch + n, words);
}

// Sorts words that agree in their first `byte` key bytes: a radix sort on
// the next byte, one bucket per value, until the groups are small or the
// key runs out, when comparisons of the whole words take over.
template <class Less>
void radixsort(keyedword* words, keyedword* scratch, std::size_t n, int byte, const Less& less) {
  if (n < 64 || byte == 8) {
    std::sort(words, words + n, less);
    return;
  }
  std::size_t start[257];
  spreadbybyte(words, scratch, n, byte, start);
  for (std::size_t d = 0; d < 256; ++d) {
    const std::size_t size = start[d + 1] - start[d];
    if (size > 1) radixsort(words + start[d], scratch + start[d], size, byte + 1, less);
  }
}

// From this many words on, sorting is shared among threads: after the
// spread by the first byte, each thread sorts a run of buckets that holds
// about its share of the words. Small enough that the tests' sets cross it.
constexpr std::size_t parallelsortwords = std::size_t{1} << 15;

template <class Less>
void sortwords(keyedword* words, keyedword* scratch, std::size_t n, int threads, const Less& less) {
  if (n < parallelsortwords || threads <= 1) return radixsort(words, scratch, n, 0, less);
  std::size_t start[257];
  spreadbybyte(words, scratch, n, 0, start);
  runteam(threads, [&](int t, team& members) {
    // Member t sorts the buckets that hold about its share of the words.
    const auto firstbucket = [&](int member) {
      std::size_t d = 0;
      if (member == members.size()) return std::size_t{256};
      while (d < 256 && start[d] < shareof(n, member, members.size())) ++d;
      return d;
    };
    for (std::size_t d = firstbucket(t); d < firstbucket(t + 1); ++d) {
      const std::size_t size = start[d + 1] - start[d];
      if (size > 1) radixsort(words + start[d], scratch + start[d], size, 1, less);
    }
  });
}

}  // namespace

sortedwords takeordered(wordset* sets, std::size_t count, int threads) {
  threads = std::max(threads, 1);
  std::vector<std::size_t> firstkey(count + 1, 0);
  for (std::size_t s = 0; s < count; ++s) {
    firstkey[s + 1] = firstkey[s] + static_cast<std::size_t>(sets[s].size());
  }
  const std::size_t total = firstkey[count];
  std::vector<keyedword> keys(total);
  std::vector<std::vector<std::unique_ptr<char[]>>> storage(count);
  const int gatherers = static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(threads), std::max<std::size_t>(count, 1)));
  runteam(gatherers, [&](int t, team& members) {
    for (std::size_t s = shareof(count, t, members.size());
         s < shareof(count, t + 1, members.size()); ++s) {
      std::size_t at = firstkey[s];
      sets[s].foreachrecord([&](const char* record) {
        const std::string_view word = wordset::wordat(record);
        std::uint64_t key = 0;
        for (std::size_t k = 0; k < 8; ++k) {
          key = key << 8 | (k < word.size() ? static_cast<unsigned char>(word[k]) : 0u);
        }
        keys[at++] = {key, record};
      });
      // The set's table goes now, before the sort needs its room.
      storage[s] = sets[s].release();
    }
  });
  sortedwords sorted;
  for (auto& chunks : storage) {
    for (auto& chunk : chunks) sorted.storage_.push_back(std::move(chunk));
  }
  {
    std::vector<keyedword> scratch(keys.size());
    sortwords(keys.data(), scratch.data(), keys.size(), threads,
              [](const keyedword& a, const keyedword& b) {
                if (a.key != b.key) return a.key < b.key;
                // std::string_view compares bytes as unsigned char, a prefix first.
                return wordset::wordat(a.record) < wordset::wordat(b.record);
              });
  }
  sorted.words_.resize(total);
  // In order the words lie all over memory: fetching a few ahead lets the
  // waits overlap.
  constexpr std::size_t ahead = 16;
  const int builders = total < parallelsortwords ? 1 : threads;
  runteam(builders, [&](int t, team& members) {
    const std::size_t from = shareof(total, t, members.size());
    const std::size_t to = shareof(total, t + 1, members.size());
    for (std::size_t i = from; i < to; ++i) {
      if (i + ahead < to) prefetch(keys[i + ahead].record);
      sorted.words_[i] = wordset::wordat(keys[i].record);
    }
  });
  return sorted;
}
