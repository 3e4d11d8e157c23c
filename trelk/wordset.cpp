// The word set: hashing, the open-addressing table, the word storage, and
// the sort that hands the words over in order.

#include "wordset.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "threads.h"
#include "wordhash.h"

using wordhash::hashword;
using wordhash::load64;
using wordhash::prefetch;
using wordhash::tail64;

namespace {

// Equal bytes, for the short words that make up most of a text, without a
// call to memcmp.
bool samebytes(const char* a, const char* b, std::size_t n) {
  if (n <= 8) return tail64(a, n) == tail64(b, n);
  if (n <= 16) return load64(a) == load64(b) && load64(a + n - 8) == load64(b + n - 8);
  return std::memcmp(a, b, n) == 0;
}

// 64 bits that differ from run to run, and from set to set within a run.
std::uint64_t freshseed() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t seed = 0;
  try {
    std::random_device device;
    seed = static_cast<std::uint64_t>(device()) << 32 ^ device();
  } catch (const std::exception&) {
    // No source of randomness: the clock and this run's addresses still
    // keep a file from being crafted in advance.
  }
  seed ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  seed ^= reinterpret_cast<std::uintptr_t>(&counter);
  return seed + ++counter * 0x9e3779b97f4a7c15u;
}

// splitmix64: spreads a seed over a key's words.
std::uint64_t nextkey(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

// Where a word lies: its chunk in the high bits, its offset in the chunk in
// the low ones. Place 0 is never used, so a slot of 0 is free.
constexpr int offsetbits = 20;
constexpr std::size_t chunksize = std::size_t{1} << offsetbits;
constexpr int placebits = 40;
constexpr std::uint64_t placemask = (std::uint64_t{1} << placebits) - 1;

// The word whose record starts at `place`.
std::string_view recordat(const std::vector<std::unique_ptr<char[]>>& chunks, std::uint64_t place) {
  const char* p =
      chunks[static_cast<std::size_t>(place >> offsetbits)].get() + (place & (chunksize - 1));
  std::uint64_t length = static_cast<unsigned char>(*p++);
  if (length == 255) {
    std::memcpy(&length, p, sizeof length);
    p += sizeof length;
  }
  return std::string_view(p, static_cast<std::size_t>(length));
}

}  // namespace

wordkey wordkey::fresh() { return fromseed(freshseed()); }

wordkey wordkey::fromseed(std::uint64_t seed) {
  wordkey key;
  key.seed_ = seed;
  for (std::uint64_t& k : key.k_) k = nextkey(seed);
  return key;
}

wordset::wordset() : wordset(wordkey::fresh()) {}
wordset::wordset(const wordkey& key, std::size_t firstslots, std::size_t firstchunk)
    : slots_(firstslots),
      nextchunk_(std::min(firstchunk, chunksize)),
      fourfoldbelow_(firstslots >= (std::size_t{1} << 15) ? std::size_t{1} << 20 : 4 * firstslots),
      key_(key) {}
wordset::wordset(wordset&&) noexcept = default;
wordset& wordset::operator=(wordset&&) noexcept = default;
wordset::~wordset() = default;

std::string_view wordset::stored(std::uint64_t place) const { return recordat(chunks_, place); }

std::uint64_t wordset::sweep() const {
  // One read a cache line is enough to bring it in.
  constexpr std::size_t line = 64;
  std::uint64_t sum = 0;
  const auto* table = reinterpret_cast<const unsigned char*>(slots_.data());
  for (std::size_t at = 0; at < slots_.size() * sizeof(std::uint64_t); at += line) sum += table[at];
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    const auto* chunk = reinterpret_cast<const unsigned char*>(chunks_[c].get());
    for (std::size_t at = 0; at < chunkused_[c]; at += line) sum += chunk[at];
  }
  return sum;
}

std::uint64_t wordset::store(std::string_view word) {
  // A record is the length (one byte, or 255 and eight bytes) and the bytes.
  const std::size_t header = word.size() < 255 ? 1 : 1 + sizeof(std::uint64_t);
  const std::size_t need = header + word.size();
  if (chunks_.empty() || chunkused_.back() + need > chunkroom_.back()) {
    // A word too long for a chunk gets one of its own. Chunks start small and
    // grow, so that one of many small sets costs little.
    // Place 0 stays unused: it would read as a free slot.
    const std::size_t unused = chunks_.empty() ? 1 : 0;
    const std::size_t room = std::max(nextchunk_, unused + need);
    chunks_.push_back(std::unique_ptr<char[]>(new char[room]));
    chunkused_.push_back(unused);
    chunkroom_.push_back(std::min(room, chunksize));
    nextchunk_ = std::min(2 * nextchunk_, chunksize);
  }
  char* p = chunks_.back().get() + chunkused_.back();
  const std::uint64_t place =
      (static_cast<std::uint64_t>(chunks_.size() - 1) << offsetbits) | chunkused_.back();
  if (header == 1) {
    *p++ = static_cast<char>(word.size());
  } else {
    *p++ = static_cast<char>(255);
    const std::uint64_t length = word.size();
    std::memcpy(p, &length, sizeof length);
    p += sizeof length;
  }
  std::memcpy(p, word.data(), word.size());
  chunkused_.back() += need;
  return place;
}

template <class F>
void wordset::foreachstored(F&& f) const {
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    for (std::size_t at = c == 0 ? 1 : 0; at < chunkused_[c];) {
      const std::uint64_t place = (static_cast<std::uint64_t>(c) << offsetbits) | at;
      const std::string_view word = stored(place);
      f(place, word);
      at = static_cast<std::size_t>(word.data() + word.size() - chunks_[c].get());
    }
  }
}

void wordset::grow() {
  // Small tables grow fourfold, which halves their rehashing; big ones, and
  // the tables of many small sets, only double, which keeps memory close to
  // what the words need.
  std::vector<std::uint64_t>(slots_.size() * (slots_.size() < fourfoldbelow_ ? 4 : 2)).swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  // Every stored word has its slot, so the chunks, read in order, give all
  // slots again at the cost of a sequential walk instead of a random one.
  constexpr std::size_t group = 16;
  std::uint64_t hashes[group], places[group];
  std::size_t n = 0;
  const auto place = [&] {
    for (std::size_t k = 0; k < n; ++k) {
      std::size_t i = static_cast<std::size_t>(hashes[k]) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = (hashes[k] >> placebits << placebits) | places[k];
    }
    n = 0;
  };
  foreachstored([&](std::uint64_t at, std::string_view word) {
    places[n] = at;
    hashes[n] = key_.hash(word);
    prefetch(&slots_[static_cast<std::size_t>(hashes[n]) & mask]);
    if (++n == group) place();
  });
  place();
}

bool wordset::inserthashed(std::string_view word, std::uint64_t hash) {
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t tag = hash >> placebits << placebits;
  std::size_t i = static_cast<std::size_t>(hash) & mask;
  for (;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0) break;
    if ((slot & ~placemask) == tag) {
      const std::string_view known = stored(slot & placemask);
      if (known.size() == word.size() && samebytes(known.data(), word.data(), word.size())) {
        return false;
      }
    }
  }
  slots_[i] = tag | store(word);
  ++size_;
  // Linear probing stays short below this load.
  if (static_cast<std::size_t>(size_) * 4 > slots_.size() * 3) grow();
  return true;
}

bool wordset::insert(std::string_view word) {
  if (!takes(word)) return false;
  return inserthashed(word, key_.hash(word));
}

void wordset::insertmany(const std::string_view* words, std::size_t count) {
  // A big vocabulary misses the cache on nearly every rare word. Hashing a
  // group first and touching its slots early lets those misses overlap
  // instead of each stalling in turn.
  constexpr std::size_t group = 64;
  std::uint64_t hashes[group];
  std::string_view taken[group];
  for (std::size_t start = 0; start < count; start += group) {
    const std::size_t n = std::min(group, count - start);
    const std::size_t mask = slots_.size() - 1;
    std::size_t ntaken = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const std::string_view word = words[start + k];
      if (!takes(word)) continue;
      const std::uint64_t hash = key_.hash(word);
      prefetch(&slots_[static_cast<std::size_t>(hash) & mask]);
      hashes[ntaken] = hash;
      taken[ntaken++] = word;
    }
    for (std::size_t k = 0; k < ntaken; ++k) {
      const std::uint64_t slot = slots_[static_cast<std::size_t>(hashes[k]) & mask];
      if (slot != 0) {
        prefetch(chunks_[static_cast<std::size_t>((slot & placemask) >> offsetbits)].get() +
                 (slot & (chunksize - 1)));
      }
    }
    for (std::size_t k = 0; k < ntaken; ++k) inserthashed(taken[k], hashes[k]);
  }
}

void wordset::merge(wordset&& other) {
  constexpr std::size_t batchsize = 256;
  std::string_view batch[batchsize];
  std::size_t n = 0;
  other.foreachstored([&](std::uint64_t, std::string_view word) {
    batch[n] = word;
    if (++n == batchsize) {
      insertmany(batch, n);
      n = 0;
    }
  });
  insertmany(batch, n);
  other = wordset();
}

namespace {

// A word's place in the set with its first eight bytes as a number that
// orders as the bytes do (missing bytes count as 0): most words are told
// apart by that number alone, without a look at their bytes.
struct keyedword {
  std::uint64_t key;
  std::uint64_t place;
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
  std::vector<std::size_t> cut(static_cast<std::size_t>(threads) + 1, 256);
  cut[0] = 0;
  for (std::size_t t = 1, d = 0; t < cut.size() - 1; ++t) {
    while (d < 256 && start[d] < n * t / static_cast<std::size_t>(threads)) ++d;
    cut[t] = d;
  }
  onthreads(threads, [&](int t) {
    for (std::size_t d = cut[static_cast<std::size_t>(t)]; d < cut[static_cast<std::size_t>(t) + 1];
         ++d) {
      const std::size_t size = start[d + 1] - start[d];
      if (size > 1) radixsort(words + start[d], scratch + start[d], size, 1, less);
    }
  });
}

}  // namespace

sortedwords wordset::takeordered(int threads) { return ::takeordered(this, 1, threads); }

sortedwords takeordered(wordset* sets, std::size_t count, int threads) {
  // The chunks of all sets become one list; places count from its start.
  std::vector<std::size_t> firstkey(count + 1, 0), firstchunk(count + 1, 0);
  for (std::size_t s = 0; s < count; ++s) {
    firstkey[s + 1] = firstkey[s] + static_cast<std::size_t>(sets[s].size_);
    firstchunk[s + 1] = firstchunk[s] + sets[s].chunks_.size();
  }
  const std::size_t total = firstkey[count];
  const auto share = [](std::size_t n, int t, int of) {
    return n * static_cast<std::size_t>(t) / static_cast<std::size_t>(of);
  };
  std::vector<keyedword> keys(total);
  const int gatherers =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), count));
  onthreads(gatherers, [&](int t) {
    for (std::size_t s = share(count, t, gatherers); s < share(count, t + 1, gatherers); ++s) {
      sets[s].slots_ = std::vector<std::uint64_t>();
      const std::uint64_t base = static_cast<std::uint64_t>(firstchunk[s]) << offsetbits;
      std::size_t at = firstkey[s];
      sets[s].foreachstored([&](std::uint64_t place, std::string_view word) {
        std::uint64_t key = 0;
        for (std::size_t k = 0; k < 8; ++k) {
          key = key << 8 | (k < word.size() ? static_cast<unsigned char>(word[k]) : 0u);
        }
        keys[at++] = {key, base + place};
      });
    }
  });
  std::vector<std::unique_ptr<char[]>> chunks;
  chunks.reserve(firstchunk[count]);
  for (std::size_t s = 0; s < count; ++s) {
    for (auto& chunk : sets[s].chunks_) chunks.push_back(std::move(chunk));
    sets[s] = wordset(sets[s].key_, 16, 1 << 12);  // emptied, and nearly free
  }
  {
    std::vector<keyedword> scratch(keys.size());
    sortwords(keys.data(), scratch.data(), keys.size(), threads,
              [&chunks](const keyedword& a, const keyedword& b) {
                if (a.key != b.key) return a.key < b.key;
                // std::string_view compares bytes as unsigned char, a prefix first.
                return recordat(chunks, a.place) < recordat(chunks, b.place);
              });
  }
  sortedwords sorted;
  sorted.words_.resize(total);
  // In order the words lie all over memory: fetching a few ahead lets the
  // waits overlap.
  constexpr std::size_t ahead = 16;
  const int builders = total < parallelsortwords ? 1 : std::max(threads, 1);
  onthreads(builders, [&](int t) {
    const std::size_t from = share(total, t, builders), to = share(total, t + 1, builders);
    for (std::size_t i = from; i < to; ++i) {
      if (i + ahead < to) {
        const std::uint64_t place = keys[i + ahead].place;
        prefetch(chunks[static_cast<std::size_t>(place >> offsetbits)].get() +
                 (place & (chunksize - 1)));
      }
      sorted.words_[i] = recordat(chunks, keys[i].place);
    }
  });
  keys = std::vector<keyedword>();
  sorted.storage_ = std::move(chunks);
  return sorted;
}
