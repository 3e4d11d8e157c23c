// The order of the words: the words of many sets at once, put in buckets by
// their first byte, each bucket spread by its next bytes where it lies until
// it is small, then sorted by keys and comparisons; shared among threads.

#include "wordorder.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <limits>
#include <utility>

#include "memloads.h"
#include "threads.h"
#include "wordrecord.h"
#include "wordset.h"

using memloads::prefetch;

namespace {

// A word of a bucket, with the eight bytes that follow the bucket's shared
// prefix as a number that orders as the bytes do (missing bytes count as 0):
// most words are told apart by that number alone, without a look at their
// bytes. `at` is the word's place in the bucket.
struct keyedword {
  std::uint64_t key;
  std::uint32_t at;
};
static_assert(keysortwords <= std::numeric_limits<std::uint32_t>::max(),
              "a keyed word's place must hold any place in a bucket sorted by keys");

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
// the next byte, one bucket per value, until the buckets are small or the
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

// The byte after a bucket's shared prefix of `depth` bytes, 1 to 256; 0 for
// the one word that is the prefix itself, which comes first.
std::size_t digitof(const char* record, std::size_t depth) {
  const std::string_view word = wordrecord::wordat(record);
  return depth < word.size() ? static_cast<unsigned char>(word[depth]) + std::size_t{1} : 0;
}

// The buffers in which one thread sorts its buckets.
struct sortbuffers {
  std::vector<keyedword> keys, scratch;
  std::vector<const char*> sorted;
};

// How many more bytes, after the first `depth`, all `n` words share.
std::size_t sharedafter(const char* const* words, std::size_t n, std::size_t depth) {
  constexpr std::size_t ahead = 16;
  const std::string_view first = wordrecord::wordat(words[0]).substr(depth);
  std::size_t shared = first.size();
  for (std::size_t i = 1; i < n && shared > 0; ++i) {
    if (i + ahead < n) prefetch(words[i + ahead] + depth);
    const std::string_view word = wordrecord::wordat(words[i]).substr(depth);
    const std::size_t end = std::min(shared, word.size());
    shared = static_cast<std::size_t>(
        std::mismatch(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(end), word.begin())
            .first -
        first.begin());
  }
  return shared;
}

// Sorts the records of `n` distinct words that share their first `depth`
// bytes, in place.
void sortbucket(const char** words, std::size_t n, std::size_t depth, sortbuffers& buffers) {
  constexpr std::size_t ahead = 16;
  // Too many for the buffers: spread them by the next byte, in place, each
  // word swapped straight into its own bucket's room. Only the smaller buckets
  // are sorted by a call of their own and the largest by this loop, so the
  // calls nest no deeper than the halvings down to the buffers' size,
  // however many bytes the words share.
  while (n > keysortwords) {
    std::size_t start[258] = {};
    for (std::size_t i = 0; i < n; ++i) {
      if (i + ahead < n) prefetch(words[i + ahead] + depth);
      ++start[digitof(words[i], depth) + 1];
    }
    for (std::size_t d = 1; d <= 257; ++d) start[d] += start[d - 1];
    // Bucket 0 holds at most the one word that is the prefix itself.
    std::size_t largest = 1;
    for (std::size_t d = 2; d < 257; ++d) {
      if (start[d + 1] - start[d] > start[largest + 1] - start[largest]) largest = d;
    }
    if (start[largest + 1] - start[largest] == n) {
      // All in one bucket: the bytes they all share are passed over at once.
      depth += sharedafter(words, n, depth);
      continue;
    }
    std::size_t next[257];
    std::copy(start, start + 257, next);
    for (std::size_t d = 0; d < 257; ++d) {
      while (next[d] < start[d + 1]) {
        const char* word = words[next[d]];
        for (std::size_t home = digitof(word, depth); home != d; home = digitof(word, depth)) {
          std::swap(word, words[next[home]++]);
        }
        words[next[d]++] = word;
      }
    }
    for (std::size_t d = 1; d < 257; ++d) {
      if (d != largest) sortbucket(words + start[d], start[d + 1] - start[d], depth + 1, buffers);
    }
    words += start[largest];
    n = start[largest + 1] - start[largest];
    ++depth;
  }
  if (n < 2) return;
  if (buffers.keys.size() < n) {
    buffers.keys.resize(n);
    buffers.scratch.resize(n);
    buffers.sorted.resize(n);
  }
  keyedword* keys = buffers.keys.data();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + ahead < n) prefetch(words[i + ahead] + depth);
    const std::string_view word = wordrecord::wordat(words[i]);
    std::uint64_t key = 0;
    for (std::size_t k = depth; k < depth + 8; ++k) {
      key = key << 8 | (k < word.size() ? static_cast<unsigned char>(word[k]) : 0u);
    }
    keys[i] = {key, static_cast<std::uint32_t>(i)};
  }
  radixsort(keys, buffers.scratch.data(), n, 0, [&](const keyedword& a, const keyedword& b) {
    if (a.key != b.key) return a.key < b.key;
    // std::string_view compares bytes as unsigned char, a prefix first.
    return wordrecord::wordat(words[a.at]).substr(depth) <
           wordrecord::wordat(words[b.at]).substr(depth);
  });
  for (std::size_t i = 0; i < n; ++i) buffers.sorted[i] = words[keys[i].at];
  std::copy(buffers.sorted.begin(), buffers.sorted.begin() + static_cast<std::ptrdiff_t>(n), words);
}

// True when the list is in strictly ascending byte order: sorted, and no
// word twice.
[[maybe_unused]] bool ascending(const sortedwords& sorted) {
  for (std::size_t i = 1; i < static_cast<std::size_t>(sorted.size()); ++i) {
    if (!(sorted[i - 1] < sorted[i])) return false;
  }
  return true;
}

// The buckets of the words by their first byte, or by their first two
// bytes: the second 1 to 256, or 0 for a word of one byte, which comes
// first.
class bucketing {
 public:
  // By the first `bytes` bytes, 1 or 2.
  explicit bucketing(std::size_t bytes) : bytes_(bytes) {}

  // The bytes that the words of a bucket share.
  std::size_t bytes() const { return bytes_; }
  std::size_t count() const { return bytes_ == 1 ? 256 : 256 * 257; }
  std::size_t of(const char* record) const {
    const std::string_view word = wordrecord::wordat(record);
    const std::size_t first = static_cast<unsigned char>(word[0]);
    if (bytes_ == 1) return first;
    return first * 257 +
           (word.size() > 1 ? static_cast<unsigned char>(word[1]) + std::size_t{1} : 0);
  }

 private:
  std::size_t bytes_;
};

}  // namespace

sortedwords takeordered(wordset* sets, std::size_t count, int threads) {
  threads = std::max(threads, 1);
  std::size_t total = 0;
  for (std::size_t s = 0; s < count; ++s) total += static_cast<std::size_t>(sets[s].size());
  // A small vocabulary is gathered and sorted on this thread alone.
  const int sorters = total < parallelsortwords ? 1 : threads;
  const int gatherers = static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(sorters), std::max<std::size_t>(count, 1)));
  const bucketing buckets(sorters == 1 ? 1 : 2);
  const std::size_t bucketcount = buckets.count();
  // The words go into the list in buckets (a set holds no empty word). Each
  // gatherer first counts its sets' words by bucket, once their tables are
  // let go, so that the list takes the tables' room; then, with the same
  // sets, puts each word's record in its place. A gatherer's count of its
  // words by bucket, and then where the next of them goes in the list.
  std::vector<std::vector<std::size_t>> cursors(static_cast<std::size_t>(gatherers));
  // Bucket b is [first[b], first[b + 1]).
  std::vector<std::size_t> first(bucketcount + 1);
  // The words of the buckets of each gatherer's share of them, counted
  // apart and then added up, so that the places are worked out on every
  // gatherer at once.
  std::vector<std::size_t> runwords(static_cast<std::size_t>(gatherers) + 1);
  sortedwords sorted;
  std::vector<std::vector<std::unique_ptr<char[]>>> storage(count);
  runteam(gatherers, [&](int t, team& members) {
    const std::size_t from = shareof(count, t, members.size());
    const std::size_t to = shareof(count, t + 1, members.size());
    std::vector<std::size_t>& at = cursors[static_cast<std::size_t>(t)];
    at.assign(bucketcount, 0);
    for (std::size_t s = from; s < to; ++s) {
      // An empty set (most of a small file's partitions) has nothing to
      // give or let go.
      if (sets[s].size() == 0) continue;
      sets[s].droptable();
      sets[s].foreachrecord([&](const char* record) { ++at[buckets.of(record)]; });
    }
    members.meet();
    // Member m's words of bucket b go from cursors[m][b] on, counted here
    // from the start of this member's run of buckets.
    const std::size_t firstbucket = shareof(bucketcount, t, members.size());
    const std::size_t endbucket = shareof(bucketcount, t + 1, members.size());
    std::size_t next = 0;
    for (std::size_t b = firstbucket; b < endbucket; ++b) {
      first[b] = next;
      for (int m = 0; m < members.size(); ++m) {
        std::size_t& counted = cursors[static_cast<std::size_t>(m)][b];
        const std::size_t words = counted;
        counted = next;
        next += words;
      }
    }
    runwords[static_cast<std::size_t>(t) + 1] = next;
    members.meet();
    if (t == 0) {
      for (int m = 1; m <= members.size(); ++m) {
        runwords[static_cast<std::size_t>(m)] += runwords[static_cast<std::size_t>(m) - 1];
      }
      assert(runwords[static_cast<std::size_t>(members.size())] == total);
      first[bucketcount] = total;
      // The tables just let go and the reader's filings, handed back: the
      // list takes their room instead of as much again.
      memloads::handback();
      // Never of size 0, so that the list always has an array to point into.
      sorted.records_.reset(new const char*[std::max<std::size_t>(total, 1)]);
      sorted.count_ = total;
#ifndef NDEBUG
      std::fill(sorted.records_.get(), sorted.records_.get() + total, nullptr);
#endif
    }
    members.meet();
    const std::size_t base = runwords[static_cast<std::size_t>(t)];
    for (std::size_t b = firstbucket; b < endbucket; ++b) {
      first[b] += base;
      for (int m = 0; m < members.size(); ++m) cursors[static_cast<std::size_t>(m)][b] += base;
    }
    members.meet();
    for (std::size_t s = from; s < to; ++s) {
      if (sets[s].size() == 0) continue;
      sets[s].foreachrecord(
          [&](const char* record) { sorted.records_[at[buckets.of(record)]++] = record; });
      storage[s] = sets[s].release();
    }
  });
  // Every place holds a record: the gatherers' counts and the places they
  // then filled agree.
  assert(std::find(sorted.records_.get(), sorted.records_.get() + total, nullptr) ==
         sorted.records_.get() + total);
  for (auto& chunks : storage) {
    for (auto& chunk : chunks) sorted.storage_.push_back(std::move(chunk));
  }
  // The buckets in runs of about a share of the words, the runs of most
  // words first, taken in turn: a sorter that drew easy runs takes more, a
  // bucket far bigger than a run (a beginning that many words share) is
  // begun at once rather than last, and the last runs are short.
  constexpr std::size_t runsasorter = 16;
  const std::size_t runlength =
      std::max<std::size_t>(1, total / (runsasorter * static_cast<std::size_t>(sorters)));
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // [first bucket, end)
  for (std::size_t b = 0; b < bucketcount;) {
    // The run ends where its words reach runlength, after one bucket at
    // least.
    const auto reach = std::lower_bound(first.begin() + static_cast<std::ptrdiff_t>(b) + 1,
                                        first.end(), first[b] + runlength);
    const std::size_t end = std::min(static_cast<std::size_t>(reach - first.begin()), bucketcount);
    runs.emplace_back(b, end);
    b = end;
  }
  const auto words = [&](const std::pair<std::size_t, std::size_t>& run) {
    return first[run.second] - first[run.first];
  };
  std::stable_sort(runs.begin(), runs.end(),
                   [&](const auto& a, const auto& b) { return words(a) > words(b); });
  std::atomic<std::size_t> nextrun{0};
  runteam(sorters, [&](int, team&) {
    sortbuffers buffers;
    for (std::size_t r = nextrun++; r < runs.size(); r = nextrun++) {
      for (std::size_t b = runs[r].first; b < runs[r].second; ++b) {
        sortbucket(sorted.records_.get() + first[b], first[b + 1] - first[b], buckets.bytes(),
                   buffers);
      }
    }
  });
  assert(ascending(sorted));
  return sorted;
}
