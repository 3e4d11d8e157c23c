// The set of distinct words and their order: hashing, an open-addressing
// table over word storage in large chunks, and the radix sort that hands the
// words over in byte order.
#ifndef TRELK_WORDSET_H
#define TRELK_WORDSET_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class sortedwords;

// A set of distinct words. Words that begin with a NUL byte or a space, and
// empty words, are never taken.
//
// Its hash is keyed at random, so no file can be crafted to make its words
// crowd one part of the table; the words, their order and counts never
// depend on the key.
//
// Built for vocabularies of millions: the words' bytes are kept one after the
// other in large chunks, and an open-addressing table holds, per word, its
// place in the chunks and a few bits of its hash, so a lookup touches one
// table slot and, only when those bits agree, the word itself.
class wordset {
 public:
  // A set whose hash has a key of its own, drawn at random.
  wordset();
  // A set whose hash key comes from `seed`: the same seed, the same places
  // in the table (for tests and benchmarks only).
  explicit wordset(std::uint64_t seed);
  wordset(wordset&&) noexcept;
  wordset& operator=(wordset&&) noexcept;
  ~wordset();

  // Adds `word`; false when it was there already or is not taken.
  bool insert(std::string_view word);
  // Adds each of `count` words as insert does, looking several up at once so
  // that their memory reads overlap.
  void insertmany(const std::string_view* words, std::size_t count);
  // Adds every word of `other` and leaves it empty.
  void merge(wordset&& other);
  std::int64_t size() const { return size_; }
  std::uint64_t seed() const { return seed_; }
  // Moves the words out in ascending byte order (bytes compared as unsigned
  // values, so UTF-8 letters sort after z, and a proper prefix first), and
  // leaves the set empty.
  sortedwords takeordered();

 private:
  bool insert(std::string_view word, std::uint64_t hash);
  std::uint64_t store(std::string_view word);
  std::string_view stored(std::uint64_t place) const;
  // Calls `f(place, word)` for every stored word, in the order stored.
  template <class F>
  void foreachstored(F&& f) const;
  void grow();

  std::vector<std::uint64_t> slots_;  // hash bits and place of a word; 0 when free
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::vector<std::size_t> chunkused_;
  std::int64_t size_ = 0;
  std::uint64_t seed_;
  std::uint64_t key_[3];
};

// Distinct words in ascending byte order, viewing storage that the list owns.
class sortedwords {
 public:
  sortedwords() = default;
  std::int64_t size() const { return static_cast<std::int64_t>(words_.size()); }
  const std::vector<std::string_view>& words() const { return words_; }

 private:
  friend class wordset;
  std::vector<std::string_view> words_;
  std::vector<std::unique_ptr<char[]>> storage_;
};

// The accepted words of one run.
struct wordcount {
  std::int64_t found = 0;  // accepted words, duplicates included
  wordset dicte;           // the distinct words
};

#endif  // TRELK_WORDSET_H
