// The word set: its key, the open-addressing table and the word storage.

#include "wordset.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <random>
#include <utility>

#include "memloads.h"

using memloads::load64;
using memloads::prefetch;
using memloads::tail64;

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
// the low ones. Place 0 is never used, so a slot of 0 is free. A slot is
// the place below some bits of the word's hash, in 32 bits: the more chunks,
// the fewer bits of hash, down to none for a set of 4 GiB of words.
constexpr int offsetbits = 20;
constexpr std::size_t chunksize = wordset::chunkbytes;
static_assert(chunksize == std::size_t{1} << offsetbits, "an offset must reach all of a chunk");
constexpr int slotbits = 32;
// The chunks that a set of this many place bits starts with room for: a
// partition of a big store seldom needs more, and keeps 8 bits of hash.
constexpr int firstplacebits = offsetbits + 4;

// The bits of a hash that a slot keeps above a place of `placebits` bits:
// below the top eight, which name a store's partition and are the same for
// all its words, and above the low ones, which pick the slot.
std::uint32_t tagof(std::uint64_t hash, int placebits) {
  if (placebits >= slotbits) return 0;
  return static_cast<std::uint32_t>(hash >> 24) >> placebits << placebits;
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
    : placebits_(firstplacebits),
      firstslots_(firstslots),
      nextchunk_(std::min(firstchunk, chunksize)),
      fourfoldbelow_(firstslots >= (std::size_t{1} << 15) ? std::size_t{1} << 20 : 4 * firstslots),
      key_(key) {}
wordset::wordset(wordset&&) noexcept = default;
wordset& wordset::operator=(wordset&&) noexcept = default;
wordset::~wordset() = default;

std::string_view wordset::stored(std::uint32_t place) const {
  return wordrecord::wordat(chunks_[static_cast<std::size_t>(place >> offsetbits)].get() +
                            (place & (chunksize - 1)));
}

std::uint64_t wordset::sweep() const {
  // One read a cache line is enough to bring it in.
  constexpr std::size_t line = 64;
  std::uint64_t sum = 0;
  const auto* table = reinterpret_cast<const unsigned char*>(slots_.data());
  for (std::size_t at = 0; at < slots_.size() * sizeof(std::uint32_t); at += line) sum += table[at];
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    const auto* chunk = reinterpret_cast<const unsigned char*>(chunks_[c].get());
    for (std::size_t at = 0; at < chunkused_[c]; at += line) sum += chunk[at];
  }
  return sum;
}

std::uint32_t wordset::store(std::string_view word) {
  const std::size_t need = wordrecord::size(word);
  if (chunks_.empty() || chunkused_.back() + need > chunkroom_.back()) {
    // The new chunk's number must fit above the offset: with fewer bits of
    // hash left, every slot is made again.
    if (chunks_.size() >= std::size_t{1} << (placebits_ - offsetbits)) {
      // No bit of hash left: 4 GiB of words in one set, more than any
      // memory this program runs in holds beside them.
      if (placebits_ == slotbits) throw std::bad_alloc();
      ++placebits_;
      remake(slots_.size());
    }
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
  // A record starts within its chunk's first chunksize bytes: a place cut
  // short would name another word.
  assert(chunkused_.back() < chunksize);
  const auto place =
      static_cast<std::uint32_t>((chunks_.size() - 1) << offsetbits | chunkused_.back());
  wordrecord::put(chunks_.back().get() + chunkused_.back(), word);
  chunkused_.back() += need;
  return place;
}

void wordset::grow() {
  // Small tables grow fourfold, which halves their rehashing; big ones, and
  // the tables of many small sets, only double, which keeps memory close to
  // what the words need.
  remake(slots_.size() * (slots_.size() < fourfoldbelow_ ? 4 : 2));
}

void wordset::remake(std::size_t slots) {
  std::vector<std::uint32_t>(slots).swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  // Every stored word has its slot, so the chunks, read in order, give all
  // slots again at the cost of a sequential walk instead of a random one.
  // The slots of this many words are fetched before any of them is filled.
  constexpr std::size_t ahead = 16;
  std::uint64_t hashes[ahead];
  std::uint32_t places[ahead];
  std::size_t n = 0;
  const auto fillslots = [&] {
    for (std::size_t k = 0; k < n; ++k) {
      std::size_t i = static_cast<std::size_t>(hashes[k]) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = tagof(hashes[k], placebits_) | places[k];
    }
    n = 0;
  };
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    for (std::size_t at = c == 0 ? 1 : 0; at < chunkused_[c];) {
      const std::string_view word = wordrecord::wordat(chunks_[c].get() + at);
      places[n] = static_cast<std::uint32_t>(c << offsetbits | at);
      hashes[n] = key_.hash(word);
      prefetch(&slots_[static_cast<std::size_t>(hashes[n]) & mask]);
      if (++n == ahead) fillslots();
      at = static_cast<std::size_t>(word.data() + word.size() - chunks_[c].get());
    }
  }
  fillslots();
  // A word that the walk missed would be in the set but never found again.
  assert(std::count_if(slots_.begin(), slots_.end(),
                       [](std::uint32_t slot) { return slot != 0; }) == size_);
}

bool wordset::inserthashed(std::string_view word, std::uint64_t hash) {
  // Without a table there is no slot to probe; with a hash under another
  // key, the word would land where no lookup of it looks, and be kept twice.
  assert(!slots_.empty());
  assert(takes(word));
  assert(hash == key_.hash(word));
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t placemask = ~std::uint32_t{0} >> (slotbits - placebits_);
  const std::uint32_t tag = tagof(hash, placebits_);
  std::size_t i = static_cast<std::size_t>(hash) & mask;
  for (;; i = (i + 1) & mask) {
    const std::uint32_t slot = slots_[i];
    if (slot == 0) break;
    if ((slot & ~placemask) == tag) {
      const std::string_view known = stored(slot & placemask);
      if (known.size() == word.size() && samebytes(known.data(), word.data(), word.size())) {
        return false;
      }
    }
  }
  const int placebits = placebits_;
  const std::uint32_t place = store(word);
  // A new chunk may have left fewer bits of hash, and made every slot again.
  if (placebits != placebits_) {
    for (i = static_cast<std::size_t>(hash) & mask; slots_[i] != 0;) i = (i + 1) & mask;
  }
  slots_[i] = tagof(hash, placebits_) | place;
  ++size_;
  // Linear probing stays short below this load.
  if (static_cast<std::size_t>(size_) * 4 > slots_.size() * 3) grow();
  return true;
}

void wordset::maketable() {
  if (slots_.empty()) slots_.resize(firstslots_);
}

bool wordset::insert(std::string_view word) {
  if (!takes(word)) return false;
  maketable();
  return inserthashed(word, key_.hash(word));
}

void wordset::droptable() { std::vector<std::uint32_t>().swap(slots_); }

std::vector<std::unique_ptr<char[]>> wordset::release() {
  std::vector<std::unique_ptr<char[]>> chunks = std::move(chunks_);
  *this = wordset(key_, 16, 1 << 12);  // emptied, and nearly free
  return chunks;
}
