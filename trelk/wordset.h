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

#include "threads.h"
#include "wordhash.h"

class sortedwords;

// The secret key of the word hash. Drawn at random, it keeps anyone from
// crafting a file whose words crowd one part of a table: nobody can tell
// which words would share their slots.
class wordkey {
 public:
  // A key drawn at random: a fresh one on every call, and in every run.
  static wordkey fresh();
  // The key that `seed` gives: the same seed, the same hashes (for tests).
  static wordkey fromseed(std::uint64_t seed);

  // The 64-bit hash of the word's bytes under this key.
  std::uint64_t hash(std::string_view word) const { return wordhash::hashword(word, k_); }
  std::uint64_t seed() const { return seed_; }

 private:
  std::uint64_t seed_ = 0;
  std::uint64_t k_[3] = {};
};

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
  // A set hashing with `key`, whose table starts with `firstslots` slots
  // (a power of two) and whose storage with a chunk of `firstchunk` bytes,
  // growing to 1 MiB: small beginnings for one of many sets.
  explicit wordset(const wordkey& key, std::size_t firstslots = std::size_t{1} << 15,
                   std::size_t firstchunk = std::size_t{1} << 20);
  wordset(wordset&&) noexcept;
  wordset& operator=(wordset&&) noexcept;
  ~wordset();

  // True when a set takes `word` at all: not empty, and not beginning with a
  // NUL byte or a space.
  static bool takes(std::string_view word) {
    return !word.empty() && word.front() != '\0' && word.front() != ' ';
  }
  // Adds `word`; false when it was there already or is not taken.
  bool insert(std::string_view word);
  // Adds each of `count` words as insert does, looking several up at once so
  // that their memory reads overlap.
  void insertmany(const std::string_view* words, std::size_t count);
  // Adds `word`, whose hash under this set's key is `hash`; false when it
  // was there already. The word must be one that insert takes.
  bool inserthashed(std::string_view word, std::uint64_t hash);
  // Adds every word of `other` and leaves it empty.
  void merge(wordset&& other);
  // Reads the table and the stored words from start to end, so that the
  // lookups that follow find them in the cache rather than in memory.
  // Returns a value made of what was read, for the reads to count.
  std::uint64_t sweep() const;
  std::int64_t size() const { return size_; }
  const wordkey& key() const { return key_; }
  // Moves the words out in ascending byte order (bytes compared as unsigned
  // values, so UTF-8 letters sort after z, and a proper prefix first),
  // sorting on up to `threads` threads, and leaves the set empty.
  sortedwords takeordered(int threads = machinethreads());

 private:
  friend sortedwords takeordered(wordset* sets, std::size_t count, int threads);
  std::uint64_t store(std::string_view word);
  std::string_view stored(std::uint64_t place) const;
  // Calls `f(place, word)` for every stored word, in the order stored.
  template <class F>
  void foreachstored(F&& f) const;
  void grow();

  std::vector<std::uint64_t> slots_;  // hash bits and place of a word; 0 when free
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::vector<std::size_t> chunkused_;
  std::vector<std::size_t> chunkroom_;  // where a chunk's records may start
  std::size_t nextchunk_;               // the size of the next chunk
  std::size_t fourfoldbelow_;           // the table grows fourfold while smaller
  std::int64_t size_ = 0;
  wordkey key_;
};

// Moves the words of `count` sets that hold no word twice between them out
// in ascending byte order, as wordset::takeordered does, sorting on up to
// `threads` threads, and leaves the sets empty.
sortedwords takeordered(wordset* sets, std::size_t count, int threads);

// Distinct words in ascending byte order, viewing storage that the list owns.
class sortedwords {
 public:
  sortedwords() = default;
  std::int64_t size() const { return static_cast<std::int64_t>(words_.size()); }
  const std::vector<std::string_view>& words() const { return words_; }

 private:
  friend sortedwords takeordered(wordset* sets, std::size_t count, int threads);
  std::vector<std::string_view> words_;
  std::vector<std::unique_ptr<char[]>> storage_;
};

// The accepted words of one run: how many were found, and the distinct
// ones. Those live in one set, or, once a big file is read, in many
// partitions, each chosen by the top bits of one keyed hash and each small
// enough that its words can be looked up in the cache (wordparts.cpp, where
// its functions live).
class wordcount {
 public:
  static constexpr int partitionbits = 8;
  static constexpr std::size_t partitioncount = std::size_t{1} << partitionbits;

  std::int64_t found = 0;  // accepted words, duplicates included

  // Adds the words as wordset::insertmany does.
  void insertmany(const std::string_view* words, std::size_t count);
  // Adds the words of `other`, found ones included, and leaves it empty.
  void merge(wordcount&& other);
  // The number of distinct words.
  std::int64_t size() const;
  // Moves the distinct words out in ascending byte order, as
  // wordset::takeordered does, and leaves no word behind.
  sortedwords takeordered(int threads = machinethreads());

  // The partitions, made now (holding every word so far) if there are none
  // yet, and the key whose hash's top bits choose among them.
  std::vector<wordset>& partitions();
  const wordkey& key() const { return one_.key(); }
  static std::size_t partitionof(std::uint64_t hash) {
    return static_cast<std::size_t>(hash >> (64 - partitionbits));
  }

 private:
  wordset one_;
  std::vector<wordset> parts_;
};

#endif  // TRELK_WORDSET_H
