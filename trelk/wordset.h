// A set of distinct words: hashing under a secret key, and an open-addressing
// table over word storage in large chunks.
#ifndef TRELK_WORDSET_H
#define TRELK_WORDSET_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "threads.h"
#include "trelk.h"
#include "wordhash.h"
#include "wordrecord.h"

// The secret key of the word hash. Drawn at random for every run, it keeps
// anyone from crafting a file whose words crowd one stretch of a table: without
// the key nobody can tell which words would share their slots.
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
// empty words, are never taken. The words, their order and counts never
// depend on the key.
//
// Built for vocabularies of millions: the words' bytes are kept one after the
// other in large chunks, each as a record (wordrecord.h), and
// an open-addressing table holds, per word, its place in the chunks and a few
// bits of its hash, so a lookup touches one table slot and, only when those
// bits agree, the word itself. A store's partitions are sets side by side,
// each filled by the thread that owns it: each keeps to lines of its own.
class alignas(cachelinebytes) wordset {
 public:
  // The size that the chunks of word storage grow to; a record longer than
  // that gets a chunk of its own.
  static constexpr std::size_t chunkbytes = std::size_t{1} << 20;

  // A set whose hash has a key of its own, drawn at random.
  wordset();
  // A set hashing with `key`, whose table starts with `firstslots` slots
  // (a power of two) and whose storage with a chunk of `firstchunk` bytes,
  // both taken with the first word, the chunks growing to chunkbytes: small
  // beginnings for one of many sets.
  explicit wordset(const wordkey& key, std::size_t firstslots = std::size_t{1} << 15,
                   std::size_t firstchunk = chunkbytes);
  wordset(wordset&&) noexcept;
  wordset& operator=(wordset&&) noexcept;
  ~wordset();

  // True when a set takes `word` at all: when the rules list it (trelk.h's
  // listable).
  static bool takes(std::string_view word) { return listable(word); }
  // Adds `word`; false when it was there already or is not taken.
  bool insert(std::string_view word);
  // Gives the set its table, if it has none yet: a set takes no memory for
  // it until its first word comes, so that a store's many sets cost next to
  // nothing while empty.
  void maketable();
  // Adds `word`, whose hash under this set's key is `hash`; false when it
  // was there already. The word must be one that insert takes, and the set
  // must have its table (maketable): the question is asked once for many
  // words, not for each.
  bool inserthashed(std::string_view word, std::uint64_t hash);
  // Reads the table and the stored words from start to end, so that the
  // lookups that follow find them in the cache rather than in memory.
  // Returns a value made of what was read, for the reads to count.
  std::uint64_t sweep() const;
  std::int64_t size() const { return size_; }
  const wordkey& key() const { return key_; }

  // Calls `f(record)` for the record of every stored word, in the order
  // stored; wordrecord::wordat(record) is the word.
  template <class F>
  void foreachrecord(F&& f) const {
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
      const char* const end = chunks_[c].get() + chunkused_[c];
      for (const char* record = chunks_[c].get() + (c == 0 ? 1 : 0); record < end;) {
        f(record);
        const std::string_view word = wordrecord::wordat(record);
        record = word.data() + word.size();
      }
    }
  }
  // Lets the table's memory go, keeping the words, for a set about to be
  // handed over: after it, the set may only be read (foreachrecord) and
  // released.
  void droptable();
  // Hands over the storage that holds the records, and leaves the set empty
  // (with its key): records seen before stay valid in the storage.
  std::vector<std::unique_ptr<char[]>> release();

 private:
  // Stores the word's record; returns its place. May make the slots again
  // with fewer bits of hash (remake), not yet with the word's.
  std::uint32_t store(std::string_view word);
  std::string_view stored(std::uint32_t place) const;
  void grow();
  // A table of `slots` slots, made again from the words stored.
  void remake(std::size_t slots);

  // Per word, its place in the chunks below some bits of its hash; 0 when
  // free. Four bytes where a pointer would take eight: with a big
  // vocabulary, the table is as big as the words themselves.
  std::vector<std::uint32_t> slots_;
  int placebits_;           // the low bits of a slot that hold the place
  std::size_t firstslots_;  // the table's size when the first word comes
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::vector<std::size_t> chunkused_;
  std::vector<std::size_t> chunkroom_;  // where a chunk's records may start
  std::size_t nextchunk_;               // the size of the next chunk
  std::size_t fourfoldbelow_;           // the table grows fourfold while smaller
  std::int64_t size_ = 0;
  wordkey key_;
};

#endif  // TRELK_WORDSET_H
