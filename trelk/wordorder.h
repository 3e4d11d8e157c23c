// The order of the words: the distinct words of one or many sets handed over
// in ascending byte order.
#ifndef TRELK_WORDORDER_H
#define TRELK_WORDORDER_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "wordrecord.h"

class wordset;

// Distinct words in ascending byte order, kept as the records (wordrecord.h) in
// storage that the list owns: a list of millions costs a pointer a word.
class sortedwords {
 public:
  sortedwords() = default;

  std::int64_t size() const { return static_cast<std::int64_t>(count_); }
  std::string_view operator[](std::size_t i) const { return wordrecord::wordat(records_[i]); }
  // The record of the word at `i` (wordrecord.h), to be fetched ahead of
  // its use.
  const void* record(std::size_t i) const { return records_[i]; }

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;
    explicit iterator(const char* const* at) : at_(at) {}
    std::string_view operator*() const { return wordrecord::wordat(*at_); }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }
    bool operator!=(const iterator& other) const { return at_ != other.at_; }

   private:
    const char* const* at_;
  };
  iterator begin() const { return iterator(records_.get()); }
  iterator end() const { return iterator(records_.get() + count_); }

 private:
  friend sortedwords takeordered(wordset* sets, std::size_t count, int threads);
  // Not zeroed when made: the threads that place the records touch its
  // pages first, each its own.
  std::unique_ptr<const char*[]> records_;
  std::size_t count_ = 0;
  std::vector<std::unique_ptr<char[]>> storage_;
};

// From this many words on, the sort is shared among threads: the words go
// into buckets by their first two bytes, and the threads take runs of
// buckets, a small share of the words each, in turn until none is left, so
// that no thread waits long for the last; a bucket too big for one thread is
// split by its third byte as the words are gathered, and spread further by
// the team (bucketsort.h). Below it, a team costs more to start than it
// saves, and the buckets go by the first byte alone.
constexpr std::size_t parallelsortwords = std::size_t{1} << 15;

// Moves the words of `count` sets that hold no word twice between them out
// in ascending byte order (bytes compared as unsigned values, so UTF-8
// letters sort after z, and a proper prefix first), sorting on up to
// `threads` threads, and leaves the sets empty. The words are sorted where
// they lie, in buckets of words that share a beginning (bucketsort.h):
// however many the words, the list is then the only array of a pointer a
// word.
sortedwords takeordered(wordset* sets, std::size_t count, int threads);

#endif  // TRELK_WORDORDER_H
