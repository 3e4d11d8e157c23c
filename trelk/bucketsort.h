// The sort of one bucket of the words' order: the records of distinct words
// that share their first bytes, sorted where they lie, at a cost that
// follows the bytes that tell them apart, however many they share.
#ifndef TRELK_BUCKETSORT_H
#define TRELK_BUCKETSORT_H

#include <cstddef>
#include <cstdint>
#include <vector>

// A word of a bucket, with the seven bytes that follow the bucket's shared
// beginning and then how many of its bytes are left there (0 to 7, or 8 for
// more), as a number that orders as the words do: words whose numbers
// differ are told apart without a look at their bytes, and words whose
// numbers agree are left with eight or more bytes each, and seven more
// shared. `at` is the word's place in the bucket.
struct keyedword {
  std::uint64_t key;
  std::uint32_t at;
};

// The buffers in which one thread sorts its buckets.
struct sortbuffers {
  std::vector<keyedword> keys, scratch;
  std::vector<const char*> sorted;
};

// Records of `n` words from `words` on that share their first `depth`
// bytes.
struct bucketpart {
  const char** words;
  std::size_t n;
  std::size_t depth;
};

// Sorts the records of `n` distinct words that share their first `depth`
// bytes, in place. A bucket of at most keysortwords (wordorder.h) is sorted
// by keys in `buffers`; a bigger one is first spread where it lies.
void sortbucket(const char** words, std::size_t n, std::size_t depth, sortbuffers& buffers);

// Spreads a bucket of two words or more, as sortbucket takes them, into
// parts where it lies: once every part is sorted, so is the bucket, and each
// part is smaller than the bucket or shares more bytes. By the next byte
// where that splits it well; else (most words agree there, and maybe long
// after, as words alike but for their last bytes do) by how far each word
// follows one of them, so that one pass reads the bytes they share once.
std::vector<bucketpart> spreadbucket(const char** words, std::size_t n, std::size_t depth);

#endif  // TRELK_BUCKETSORT_H
