// The words of a run in partitions: adding, filing, rounds, and the order.

#include "wordstore.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "wordrecord.h"

// Bytes filed one after the other. Unlike a vector's resize, growing it
// does not first fill the new room with zeros that the copy then overwrites.
class wordstore::filing::box {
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

using box = wordstore::filing::box;

// A filed word: its hash, then its record (wordrecord.h). Returns the bytes it
// took.
std::size_t fileword(box& to, std::uint64_t hash, std::string_view word) {
  const std::size_t need = sizeof hash + wordrecord::size(word);
  char* p = to.extend(need);
  std::memcpy(p, &hash, sizeof hash);
  wordrecord::put(p + sizeof hash, word);
  return need;
}

// Calls `f(hash, word)` for every word filed in `from`.
template <class F>
void foreachfiled(const box& from, F&& f) {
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

}  // namespace

wordstore::filing::filing(std::size_t roundbytes) : byparts_(partitioncount) {
  // About a round's share a partition, and a quarter more: a partition that
  // gets a little more than its share need not move its words.
  for (box& b : byparts_) b.reserve(roundbytes / partitioncount * 5 / 4);
}
wordstore::filing::filing(filing&&) noexcept = default;
wordstore::filing& wordstore::filing::operator=(filing&&) noexcept = default;
wordstore::filing::~filing() = default;

wordstore::wordstore() : wordstore(wordkey::fresh()) {}

wordstore::wordstore(const wordkey& key) : key_(key) {
  parts_.reserve(partitioncount);
  // Small beginnings: most of the partitions' memory comes with their words,
  // and a book's store costs little more than one set.
  for (std::size_t p = 0; p < partitioncount; ++p) parts_.emplace_back(key_, 1 << 8, 1 << 11);
}

void wordstore::file(filing& to, const std::string_view* words, std::size_t count) const {
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view word = words[i];
    if (!wordset::takes(word)) continue;
    const std::uint64_t hash = key_.hash(word);
    to.bytes_ += fileword(to.byparts_[partitionof(hash)], hash, word);
  }
}

void wordstore::addfiled(const std::vector<filing>& filings, std::size_t first, std::size_t end) {
  // Added up here and kept once: the store's own line, which every thread
  // reads as it adds, is not written for each partition.
  std::uint64_t swept = 0;
  for (std::size_t p = first; p < end; ++p) {
    const bool any = std::any_of(filings.begin(), filings.end(),
                                 [p](const filing& f) { return !f.byparts_[p].empty(); });
    if (!any) continue;
    swept += parts_[p].sweep();
    for (const filing& f : filings) {
      foreachfiled(f.byparts_[p], [&](std::uint64_t hash, std::string_view word) {
        parts_[p].inserthashed(word, hash);
      });
    }
  }
  swept_.fetch_add(swept, std::memory_order_relaxed);
}

void wordstore::clear(filing& filing) {
  for (box& b : filing.byparts_) b.clear();
  filing.bytes_ = 0;
}

void wordstore::add(const std::string_view* words, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view word = words[i];
    if (!wordset::takes(word)) continue;
    const std::uint64_t hash = key_.hash(word);
    parts_[partitionof(hash)].inserthashed(word, hash);
  }
}

std::int64_t wordstore::size() const {
  std::int64_t total = 0;
  for (const wordset& part : parts_) total += part.size();
  return total;
}

sortedwords wordstore::takeordered(int threads) {
  return ::takeordered(parts_.data(), parts_.size(), threads);
}
