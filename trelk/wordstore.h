// The words of a run: how many were accepted, and the distinct ones, kept in
// partitions of one keyed set.
//
// Each partition holds the words whose hash has its number in the top bits,
// and is small enough that its table and words fit in the cache. A reader
// hands the store its words through a sink (wordsink.h), one a thread, and
// the sink counts them, and passes over those its known table
// (knownwords.h) knows: the sink has handed them over before, so they are
// in the store or on their way. The words of a file read in one part go straight in
// (a direct sink). Those of a file read in parts come in two passes, in a
// reading: each thread's sink parcels its words, with their hashes, under
// their partitions (its parcel); then, in a round, each partition takes what
// every thread parcelled for it, after a sweep has brought its table and words
// into the cache. Lookups that in one big table would each wait for memory
// twice find their slots and words at hand. The reading owns the rounds:
// when the threads meet, which partitions each fills, when the parcels are
// emptied and when freed memory is handed back. Between two rounds each
// partition has one owner, so no locks are needed.
#ifndef TRELK_WORDSTORE_H
#define TRELK_WORDSTORE_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "knownwords.h"
#include "threads.h"
#include "wordorder.h"
#include "wordset.h"
#include "wordsink.h"

class wordstore {
 public:
  static constexpr int partitionbits = 8;
  static constexpr std::size_t partitioncount = std::size_t{1} << partitionbits;

  // A store hashing with `key`: by default one of its own, drawn at random.
  explicit wordstore(const wordkey& key = wordkey::fresh());

  // The accepted words, duplicates included, that the sinks have counted:
  // some (too long for any list) never reach the partitions.
  std::int64_t found() const { return found_.load(std::memory_order_relaxed); }

  // A sink that adds each word it takes at once, on its thread: for a file
  // read in one part.
  class directsink final : public wordsink {
   public:
    explicit directsink(wordstore& store) : store_(store), known_(store.key_.seed()) {}
    void take(const std::string_view* words, std::size_t count) override;
    void takeunlisted() override { ++found_; }
    void endblock() override {}
    // Hands the store the count of what it took.
    void finish();

   private:
    wordstore& store_;
    knownwords known_;
    std::int64_t found_ = 0;
  };

  class reading;

  // The number of distinct words.
  std::int64_t size() const;
  // Moves the distinct words out in ascending byte order (takeordered in
  // wordorder.h), sorting on up to `threads` threads, and leaves the store
  // empty.
  sortedwords takeordered(int threads = machinethreads());

 private:
  // Words parcelled by one reading thread for the partitions, until a round
  // adds them (wordstore.cpp).
  class parcel;

  // Adds `word`, if a set takes it, at once, on this thread.
  void add(std::string_view word);
  // Puts `word`, if a set takes it, in `to`, hashed with the store's key.
  void addtoparcel(parcel& to, std::string_view word) const;
  // A round's work for one thread: partitions `first` up to `end` take what
  // every parcel holds for them. Each partition must have one owner at a
  // time; the parcels are read, not changed.
  void addparcelled(const std::vector<parcel>& parcels, std::size_t first, std::size_t end);

  wordkey key_;
  std::atomic<std::int64_t> found_{0};
  std::vector<wordset> partitions_;
  // What the sweeps read: kept, so that no compiler leaves the reads out.
  std::atomic<std::uint64_t> swept_{0};
};

// A file read in parts on a team of threads (runteam), into one store: the
// parcels of its threads and the rules of their rounds.
class wordstore::reading {
 public:
  // For a team of up to `threads`, each thread meeting the others for a
  // round once it has parcelled about `roundbytes` bytes of words, or its round
  // share (roundshare) when that is less.
  reading(wordstore& store, int threads, std::size_t roundbytes);

  // The bytes of words a thread parcels before a round, in a team of
  // `threads`: roundeach, and an even share of roundshared. The parcels of
  // all threads then take about roundshared plus roundeach a thread, so that
  // memory grows with the cores by little more than a thread's own, while
  // the rounds, each of which sweeps the whole store, stay few.
  static std::size_t roundshare(int threads) {
    return roundeach + roundshared / static_cast<std::size_t>(std::max(threads, 1));
  }
  static constexpr std::size_t roundshared = std::size_t{7} << 20;
  static constexpr std::size_t roundeach = std::size_t{2} << 20;
  ~reading();
  reading(const reading&) = delete;
  reading& operator=(const reading&) = delete;

  class sink;
  // The sink of member `t` of `members`: one a member, used on its thread.
  sink join(int t, team& members);

 private:
  wordstore& store_;
  std::size_t roundbytes_;
  std::vector<parcel> parcels_;
  std::atomic<int> finished_{0};
  // The distinct words when freed memory was last handed back.
  std::int64_t handedbackat_;
};

class wordstore::reading::sink final : public wordsink {
 public:
  void take(const std::string_view* words, std::size_t count) override;
  void takeunlisted() override { ++found_; }
  // Meets the others for a round once the parcel is full.
  void endblock() override;
  // The thread has read all its parts: meets the others in rounds until
  // every member has read all of theirs, and hands the store its count.
  // The store then holds every member's words.
  void finish();

 private:
  friend class reading;
  sink(reading& of, parcel& mine, int t, team& members)
      : of_(of), mine_(mine), members_(members), t_(t), known_(of.store_.key_.seed()) {}
  // One round; true when every member had finished reading before it.
  bool round();

  reading& of_;
  parcel& mine_;
  team& members_;
  int t_;
  knownwords known_;
  std::int64_t found_ = 0;
};

#endif  // TRELK_WORDSTORE_H
