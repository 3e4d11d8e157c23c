// The sort of one bucket: the bytes all its words share passed over once, a
// big bucket spread where it lies, a small one sorted by keys of seven
// bytes, and the words whose keys agree sorted again from seven bytes on.

#include "bucketsort.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "groupbits.h"
#include "memloads.h"
#include "wordrecord.h"

using memloads::prefetch;

static_assert(keysortwords <= std::numeric_limits<std::uint32_t>::max(),
              "a keyed word's place must hold any place in a bucket sorted by keys");

namespace {

constexpr std::size_t ahead = 16;

// How many of their first `most` bytes `a` and `b` share: eight at a time.
std::size_t sharedbytes(std::string_view a, std::string_view b, std::size_t most) {
  most = std::min({most, a.size(), b.size()});
  std::size_t k = 0;
  for (; k + 8 <= most; k += 8) {
    const std::uint64_t differ = memloads::load64(a.data() + k) ^ memloads::load64(b.data() + k);
    // The bytes of a load lie lowest first on the little-endian processors
    // the program is built for.
    if (differ != 0) return k + groupbits::lowest(differ) / 8;
  }
  while (k < most && a[k] == b[k]) ++k;
  return k;
}

// How many more bytes, after the first `depth`, all `n` words share.
std::size_t sharedafter(const char* const* words, std::size_t n, std::size_t depth) {
  const std::string_view first = wordrecord::wordat(words[0]).substr(depth);
  std::size_t shared = first.size();
  for (std::size_t i = 1; i < n && shared > 0; ++i) {
    if (i + ahead < n) prefetch(words[i + ahead] + depth);
    shared = sharedbytes(first, wordrecord::wordat(words[i]).substr(depth), shared);
  }
  return shared;
}

std::uint64_t bigendian(std::uint64_t x) {
#if defined(__GNUC__)
  return __builtin_bswap64(x);
#else
  std::uint64_t y = 0;
  for (int k = 0; k < 8; ++k, x >>= 8) y = y << 8 | (x & 0xff);
  return y;
#endif
}

// The key of `word` after its first `depth` bytes (keyedword).
std::uint64_t keyof(std::string_view word, std::size_t depth) {
  const std::size_t left = word.size() - depth;
  if (left >= 8)
    return (bigendian(memloads::load64(word.data() + depth)) & ~std::uint64_t{0xff}) | 8;
  std::uint64_t key = 0;
  for (std::size_t k = 0; k < 7; ++k) {
    key = key << 8 | (k < left ? static_cast<unsigned char>(word[depth + k]) : 0u);
  }
  return key << 8 | left;
}

// Spreads keyed words that agree in their first `byte` key bytes into one
// bucket per value of the next byte, in order; bucket d is [start[d],
// start[d + 1]).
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

// Sorts keyed words that agree in their first `byte` key bytes by their
// keys: a radix sort on the next byte, one bucket per value, until the
// buckets are small. Words whose keys agree are left in any order.
void radixsort(keyedword* words, keyedword* scratch, std::size_t n, int byte) {
  if (byte == 8) return;
  if (n < 64) {
    std::sort(words, words + n,
              [](const keyedword& a, const keyedword& b) { return a.key < b.key; });
    return;
  }
  std::size_t start[257];
  spreadbybyte(words, scratch, n, byte, start);
  for (std::size_t d = 0; d < 256; ++d) {
    const std::size_t size = start[d + 1] - start[d];
    if (size > 1) radixsort(words + start[d], scratch + start[d], size, byte + 1);
  }
}

// Sorts `n` words, at most keysortwords, that share their first `depth`
// bytes by their keys, and adds to `ties` the runs of words whose keys
// agree: each run shares seven bytes more, and is sorted once its run is.
void sortbykeys(const char** words, std::size_t n, std::size_t depth, sortbuffers& buffers,
                std::vector<bucketpart>& ties) {
  if (buffers.keys.size() < n) {
    buffers.keys.resize(n);
    buffers.scratch.resize(n);
    buffers.sorted.resize(n);
  }
  keyedword* keys = buffers.keys.data();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + ahead < n) prefetch(words[i + ahead] + depth);
    keys[i] = {keyof(wordrecord::wordat(words[i]), depth), static_cast<std::uint32_t>(i)};
  }
  radixsort(keys, buffers.scratch.data(), n, 0);
  for (std::size_t i = 0; i < n; ++i) buffers.sorted[i] = words[keys[i].at];
  std::copy(buffers.sorted.begin(), buffers.sorted.begin() + static_cast<std::ptrdiff_t>(n), words);
  for (std::size_t i = 0; i < n;) {
    std::size_t end = i + 1;
    while (end < n && keys[end].key == keys[i].key) ++end;
    // Two words agree only where both go on past the key.
    if (end - i > 1) ties.push_back({words + i, end - i, depth + 7});
    i = end;
  }
}

// The bytes of its own that the pivot of a spread compares: words that
// follow it further share them all and are spread again.
constexpr std::size_t pivotreach = 1024;
static_assert(2 * pivotreach + 1 <= std::numeric_limits<std::uint16_t>::max(),
              "a group of a spread must fit in its number");
// The words a spread looks at first, for how to spread and a pivot.
constexpr std::size_t pivotsample = 64;

}  // namespace

bucketspread::bucketspread(const char** words, std::size_t n, std::size_t depth)
    : words_(words), depth_(depth), of_(n) {
  // A few words from over the bucket tell how the next byte would split
  // it, and the longest of them is the pivot if it would not.
  std::size_t sampled[257] = {};
  for (std::size_t k = 0; k < pivotsample; ++k) {
    const char* record = words[k * n / pivotsample];
    ++sampled[digitof(record)];
    const std::string_view word = wordrecord::wordat(record);
    if (word.size() - depth > pivot_.size()) pivot_ = word.substr(depth);
  }
  // Else nearly all words share the next byte, and maybe many more. Each
  // word is put instead by how far it follows the pivot: those that leave it
  // at byte k below it (less_k, a word that ends there among them) or above
  // it (greater_k) share k bytes, and those that follow it through its reach
  // share all of them; in order, less_0 ... less_{reach-1}, then those, then
  // greater_{reach-1} ... greater_0. Words alike but for their last bytes
  // are so put by their lengths at once, and words that are each the
  // beginning of the next one by one for as far as the pivot reaches.
  bypivot_ = *std::max_element(sampled, sampled + 257) > pivotsample - pivotsample / 16;
  reach_ = std::min(pivotreach, pivot_.size());
}

std::size_t bucketspread::groups() const { return bypivot_ ? 2 * reach_ + 1 : 257; }

std::size_t bucketspread::digitof(const char* record) const {
  const std::string_view word = wordrecord::wordat(record);
  return depth_ < word.size() ? static_cast<unsigned char>(word[depth_]) + std::size_t{1} : 0;
}

std::size_t bucketspread::groupof(const char* record) const {
  if (!bypivot_) return digitof(record);
  const std::string_view word = wordrecord::wordat(record).substr(depth_);
  const std::size_t k = sharedbytes(word, pivot_, reach_);
  if (k == reach_) return reach_;
  if (k == word.size() ||
      static_cast<unsigned char>(word[k]) < static_cast<unsigned char>(pivot_[k])) {
    return k;
  }
  return 2 * reach_ - k;
}

void bucketspread::count(std::size_t from, std::size_t to, std::vector<std::size_t>& counts) {
  counts.assign(groups(), 0);
  for (std::size_t i = from; i < to; ++i) {
    if (i + ahead < to) prefetch(words_[i + ahead] + depth_);
    of_[i] = static_cast<std::uint16_t>(groupof(words_[i]));
    ++counts[of_[i]];
  }
}

std::vector<bucketpart> bucketspread::spread(const std::vector<std::size_t>& counts) {
  const std::size_t count = groups();
  // Group g is [start[g], start[g + 1]).
  std::vector<std::size_t> start(count + 1);
  for (std::size_t g = 0; g < count; ++g) start[g + 1] = start[g] + counts[g];
  // Each word is swapped straight into its own group's room, by the group
  // found for it: no second look at its bytes.
  std::vector<std::size_t> next(start.begin(), start.end() - 1);
  std::uint16_t* of = of_.data();
  for (std::size_t g = 0; g < count; ++g) {
    while (next[g] < start[g + 1]) {
      const char* word = words_[next[g]];
      std::uint16_t home = of[next[g]];
      while (home != g) {
        const std::size_t to = next[home]++;
        std::swap(word, words_[to]);
        std::swap(home, of[to]);
      }
      words_[next[g]] = word;
      of[next[g]++] = home;
    }
  }
  std::vector<bucketpart> parts;
  for (std::size_t g = 0; g < count; ++g) {
    std::size_t shared = depth_ + 1;
    if (bypivot_) shared = depth_ + (g <= reach_ ? g : 2 * reach_ - g);
    if (start[g + 1] - start[g] > 1)
      parts.push_back({words_ + start[g], start[g + 1] - start[g], shared});
  }
  return parts;
}

std::vector<bucketpart> spreadbucket(const char** words, std::size_t n, std::size_t depth) {
  bucketspread spread(words, n, depth);
  std::vector<std::size_t> counts;
  spread.count(0, n, counts);
  return spread.spread(counts);
}

void sortbucket(const char** words, std::size_t n, std::size_t depth, sortbuffers& buffers) {
  // Only the smaller parts of a bucket are sorted by a call of their own and
  // the largest by this loop, so the calls nest no deeper than the halvings
  // of the bucket, however many bytes its words share.
  std::vector<bucketpart> parts;
  bool bykeys = true;
  while (n > 1) {
    parts.clear();
    const bool keyed = bykeys && n <= keysortwords;
    if (keyed) {
      depth += sharedafter(words, n, depth);
      sortbykeys(words, n, depth, buffers, parts);
    } else {
      parts = spreadbucket(words, n, depth);
    }
    if (parts.empty()) return;
    const auto largest =
        std::max_element(parts.begin(), parts.end(),
                         [](const bucketpart& a, const bucketpart& b) { return a.n < b.n; });
    const bucketpart next = *largest;
    for (auto part = parts.begin(); part != parts.end(); ++part) {
      if (part != largest) sortbucket(part->words, part->n, part->depth, buffers);
    }
    // Most of the words agreed in their keys, and the keys moved on seven
    // bytes for all of them (words that are each the beginning of the
    // next): a spread, which can pass over many more at once, goes next.
    bykeys = !keyed || next.n <= n / 2;
    words = next.words;
    n = next.n;
    depth = next.depth;
  }
}
