// The words of a run in partitions: the sinks, parcels, rounds, and the order.

#include "wordstore.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "memloads.h"
#include "wordrecord.h"

// Bytes parcelled one after the other. Unlike a vector's resize, growing it
// does not first fill the new room with zeros that the copy then overwrites.
class parcelbytes {
 public:
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  void reserve(std::size_t room) {
    if (room <= room_) return;
    std::unique_ptr<char[]> bigger(new char[room]);
    if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    room_ = room;
  }
  // Room for `n` more bytes at the end, which the caller fills.
  char* extend(std::size_t n) {
    if (size_ + n > room_) reserve(std::max(2 * room_, size_ + n));
    char* at = data_.get() + size_;
    size_ += n;
    return at;
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, room_ = 0;
};

namespace {

// A parcelled word: its hash, then its record (wordrecord.h). Returns the bytes it
// took.
std::size_t parcelword(parcelbytes& to, std::uint64_t hash, std::string_view word) {
  const std::size_t need = sizeof hash + wordrecord::size(word);
  char* p = to.extend(need);
  std::memcpy(p, &hash, sizeof hash);
  wordrecord::put(p + sizeof hash, word);
  return need;
}

// Calls `f(hash, word)` for every word parcelled in `from`.
template <class F>
void foreachparcelled(const parcelbytes& from, F&& f) {
  for (const char* p = from.data(); p < from.data() + from.size();) {
    std::uint64_t hash;
    std::memcpy(&hash, p, sizeof hash);
    const std::string_view word = wordrecord::wordat(p + sizeof hash);
    f(hash, word);
    p = word.data() + word.size();
  }
}

std::size_t partitionof(std::uint64_t hash) {
  return static_cast<std::size_t>(hash >> (64 - wordstore::partitionbits));
}
static_assert(wordstore::partitionbits > 0 && wordstore::partitionbits < 64,
              "the top bits of a hash must name every partition, and nothing more");

}  // namespace

// Its thread writes it for every word it parcels, so it keeps to lines of its
// own: a line that two threads write by turns would move between their cores
// on every word.
class alignas(cachelinebytes) wordstore::parcel {
 public:
  // Room for about `roundbytes` bytes of parcelled words.
  explicit parcel(std::size_t roundbytes) : bypartition_(partitioncount) {
    // About a round's share a partition, and a quarter more: a partition
    // that gets a little more than its share need not move its words.
    for (parcelbytes& b : bypartition_) b.reserve(roundbytes / partitioncount * 5 / 4);
  }
  // Puts `word`, whose hash is `hash`, under its partition.
  void put(std::uint64_t hash, std::string_view word) {
    bytes_ += parcelword(bypartition_[partitionof(hash)], hash, word);
  }
  // The words parcelled under partition `p`.
  const parcelbytes& of(std::size_t p) const { return bypartition_[p]; }
  // The bytes parcelled since the last round.
  std::size_t bytes() const { return bytes_; }
  // Empties the parcel, once every partition has taken its words.
  void clear() {
    for (parcelbytes& b : bypartition_) b.clear();
    bytes_ = 0;
  }

 private:
  std::vector<parcelbytes> bypartition_;
  std::size_t bytes_ = 0;
};

wordstore::wordstore(const wordkey& key) : key_(key) {
  partitions_.reserve(partitioncount);
  // Small beginnings: the partitions' memory comes with their words, and a
  // book's store costs little more than one set.
  for (std::size_t p = 0; p < partitioncount; ++p) partitions_.emplace_back(key_, 1 << 8, 1 << 11);
}

void wordstore::addtoparcel(parcel& to, std::string_view word) const {
  if (wordset::takes(word)) to.put(key_.hash(word), word);
}

void wordstore::addparcelled(const std::vector<parcel>& parcels, std::size_t first,
                             std::size_t end) {
  assert(first <= end && end <= partitions_.size());
  // Added up here and kept once: the store's own line, which every thread
  // reads as it adds, is not written for each partition.
  std::uint64_t swept = 0;
  for (std::size_t p = first; p < end; ++p) {
    const bool any = std::any_of(parcels.begin(), parcels.end(),
                                 [p](const parcel& f) { return !f.of(p).empty(); });
    if (!any) continue;
    partitions_[p].maketable();
    swept += partitions_[p].sweep();
    for (const parcel& f : parcels) {
      foreachparcelled(f.of(p), [&](std::uint64_t hash, std::string_view word) {
        partitions_[p].inserthashed(word, hash);
      });
    }
  }
  swept_.fetch_add(swept, std::memory_order_relaxed);
}

void wordstore::add(std::string_view word) {
  if (!wordset::takes(word)) return;
  const std::uint64_t hash = key_.hash(word);
  wordset& partition = partitions_[partitionof(hash)];
  partition.maketable();
  partition.inserthashed(word, hash);
}

void wordstore::directsink::take(const std::string_view* words, std::size_t count) {
  found_ += static_cast<std::int64_t>(count);
  known_.sift(words, count, [this](std::string_view word) { store_.add(word); });
}

void wordstore::directsink::finish() { store_.found_ += found_; }

wordstore::reading::reading(wordstore& store, int threads, std::size_t roundbytes)
    : store_(store),
      roundbytes_(std::min(roundbytes, roundshare(threads))),
      handedbackat_(store.size()) {
  // Made here rather than on each thread: memory freed where it was taken
  // serves the ordering later, instead of lying idle with another thread.
  parcels_.reserve(static_cast<std::size_t>(std::max(threads, 1)));
  for (int t = 0; t < std::max(threads, 1); ++t) parcels_.emplace_back(roundbytes_);
}

wordstore::reading::~reading() = default;

wordstore::reading::sink wordstore::reading::join(int t, team& members) {
  return sink(*this, parcels_.at(static_cast<std::size_t>(t)), t, members);
}

void wordstore::reading::sink::take(const std::string_view* words, std::size_t count) {
  found_ += static_cast<std::int64_t>(count);
  known_.sift(words, count, [this](std::string_view word) { of_.store_.addtoparcel(mine_, word); });
}

void wordstore::reading::sink::endblock() {
  if (mine_.bytes() >= of_.roundbytes_) round();
}

void wordstore::reading::sink::finish() {
  of_.store_.found_ += found_;
  ++of_.finished_;
  while (!round()) {
  }
}

bool wordstore::reading::sink::round() {
  wordstore& store = of_.store_;
  const int size = members_.size();
  // Every member adds the words parcelled for its own partitions.
  members_.meet();
  const bool last = of_.finished_.load() == size;
  store.addparcelled(of_.parcels_, shareof(partitioncount, t_, size),
                     shareof(partitioncount, t_ + 1, size));
  members_.meet();
  mine_.clear();
  // The tables the store has outgrown stay with the process until handed
  // back. Handing them back walks the whole heap, so it waits until the
  // store has grown by an eighth: the memory held back stays a small share
  // of the store's, and the walks are few however big the file, their number
  // growing only with the logarithm of the vocabulary. The others are reading, and no partition
  // changes until they meet.
  if (t_ == 0 && store.size() >= std::max<std::int64_t>(of_.handedbackat_, 1 << 16) * 9 / 8) {
    memloads::handback();
    of_.handedbackat_ = store.size();
  }
  return last;
}

std::int64_t wordstore::size() const {
  std::int64_t total = 0;
  for (const wordset& partition : partitions_) total += partition.size();
  return total;
}

sortedwords wordstore::takeordered(int threads) {
  // Every word kept was counted by the sink that took it: fewer found than
  // kept means a sink that never finished, and a found count short on the
  // screen.
  assert(size() <= found());
  return ::takeordered(partitions_.data(), partitions_.size(), threads);
}
