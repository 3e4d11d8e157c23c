// Where a scanner puts what it finds in a file: the accepted words, in
// batches, and the end of each block it reads.
#ifndef TRELK_WORDSINK_H
#define TRELK_WORDSINK_H

#include <cstddef>
#include <string_view>

class wordsink {
 public:
  // The `count` accepted words at `words`. They view the block being read:
  // valid during the call only.
  virtual void take(const std::string_view* words, std::size_t count) = 0;
  // An accepted word that no list takes (one longer than any list keeps):
  // it counts, but its bytes were never kept.
  virtual void takeunlisted() = 0;
  // A block has been read and its words handed over.
  virtual void endblock() = 0;

 protected:
  ~wordsink() = default;
};

#endif  // TRELK_WORDSINK_H
