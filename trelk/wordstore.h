// The words of a run: how many were accepted, and the distinct ones, kept in
// partitions of one keyed set.
//
// Each partition holds the words whose hash has its number in the top bits,
// and is small enough that its table and words fit in the cache. The words of
// a file read in one part are added at once (add). Those of a file read in
// parts come in two passes: a reading thread files each accepted word, with
// its hash, under its partition (a filing); then, in a round, each partition
// takes what every thread filed for it, after a sweep has brought its table
// and words into the cache. Lookups that in one big table would each wait for memory
// twice find their slots and words at hand, and between two rounds each
// partition has one owner, so no locks are needed.
#ifndef TRELK_WORDSTORE_H
#define TRELK_WORDSTORE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "threads.h"
#include "wordorder.h"
#include "wordset.h"

class wordstore {
 public:
  static constexpr int partitionbits = 8;
  static constexpr std::size_t partitioncount = std::size_t{1} << partitionbits;

  // A store whose hash has a key of its own, drawn at random.
  wordstore();
  // A store hashing with `key` (for tests).
  explicit wordstore(const wordkey& key);

  // The accepted words, duplicates included: the reader counts them, since
  // some (too long for any list) never reach the store.
  void addfound(std::int64_t count) { found_ += count; }
  std::int64_t found() const { return found_; }

  // Words filed by one thread for the partitions, until a round adds them.
  // Its thread writes it for every token, so it keeps to lines of its own.
  class alignas(cachelinebytes) filing {
   public:
    // Room for about `roundbytes` bytes of filed words.
    explicit filing(std::size_t roundbytes = 0);
    filing(filing&&) noexcept;
    filing& operator=(filing&&) noexcept;
    ~filing();
    // The bytes filed since the last round.
    std::size_t bytes() const { return bytes_; }
    class box;

   private:
    friend class wordstore;
    std::vector<box> byparts_;
    std::size_t bytes_ = 0;
  };

  // Files each of the `count` words that a set takes (wordset::takes) in
  // `to`, hashed with the store's key.
  void file(filing& to, const std::string_view* words, std::size_t count) const;
  // A round's work for one thread: partitions `first` up to `end` take what
  // every filing holds for them. Each partition must have one owner at a
  // time; the filings are read, not changed.
  void addfiled(const std::vector<filing>& filings, std::size_t first, std::size_t end);
  // Empties `filing` once every partition has taken its words.
  static void clear(filing& filing);
  // Adds each of the `count` words that a set takes at once, on this thread.
  void add(const std::string_view* words, std::size_t count);

  // The number of distinct words.
  std::int64_t size() const;
  // Moves the distinct words out in ascending byte order (takeordered in
  // wordorder.h), sorting on up to `threads` threads, and leaves the store
  // empty.
  sortedwords takeordered(int threads = machinethreads());

 private:
  wordkey key_;
  std::int64_t found_ = 0;
  std::vector<wordset> parts_;
  // What the sweeps read: kept, so that no compiler leaves the reads out.
  std::atomic<std::uint64_t> swept_{0};
};

#endif  // TRELK_WORDSTORE_H
