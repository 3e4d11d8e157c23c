// The order of the words: the distinct words of one or many sets handed over
// in ascending byte order.
#ifndef TRELK_WORDORDER_H
#define TRELK_WORDORDER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "wordset.h"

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

// Moves the words of `count` sets that hold no word twice between them out
// in ascending byte order (bytes compared as unsigned values, so UTF-8
// letters sort after z, and a proper prefix first), sorting on up to
// `threads` threads, and leaves the sets empty.
sortedwords takeordered(wordset* sets, std::size_t count, int threads);

#endif  // TRELK_WORDORDER_H
