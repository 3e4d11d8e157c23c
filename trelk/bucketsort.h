// The sort of one bucket of the words' order: the records of distinct words
// that share their first bytes, sorted where they lie, at a cost that
// follows the bytes that tell them apart, however many they share.
#ifndef TRELK_BUCKETSORT_H
#define TRELK_BUCKETSORT_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A bucket of at most this many words is sorted by keys in buffers of its
// own, and a bigger one is first spread, in place, into smaller ones; a
// spread takes two bytes a word of its bucket while it lasts, and the
// buffers a few MiB a thread.
constexpr std::size_t keysortwords = std::size_t{1} << 16;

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
// bytes, in place. A bucket of at most keysortwords is sorted
// by keys in `buffers`; a bigger one is first spread where it lies.
void sortbucket(const char** words, std::size_t n, std::size_t depth, sortbuffers& buffers);

// Spreads a bucket of two words or more, as sortbucket takes them, into
// parts where it lies: once every part is sorted, so is the bucket, and each
// part is smaller than the bucket or shares more bytes. By the next byte
// where that splits it well; else (most words agree there, and maybe long
// after, as words alike but for their last bytes do) by how far each word
// follows one of them, so that one pass reads the bytes they share once.
std::vector<bucketpart> spreadbucket(const char** words, std::size_t n, std::size_t depth);

// spreadbucket in steps that threads can share: the words' groups found and
// counted a slice at a time, on any threads at once, then the words moved
// into their groups on one.
class bucketspread {
 public:
  // Looks at a few of the words and chooses how to spread them.
  bucketspread(const char** words, std::size_t n, std::size_t depth);
  // The groups that a slice's counts hold.
  std::size_t groups() const;
  // Finds the groups of the words [from, to) and counts them in `counts`.
  void count(std::size_t from, std::size_t to, std::vector<std::size_t>& counts);
  // Moves the words into their groups, once every word is counted: `counts`
  // adds up those of the slices. Returns the parts.
  std::vector<bucketpart> spread(const std::vector<std::size_t>& counts);

 private:
  // The next byte: 1 to 256, or 0 for the one word that is the shared
  // beginning itself, which comes first.
  std::size_t digitof(const char* record) const;
  std::size_t groupof(const char* record) const;

  const char** words_;
  std::size_t depth_;
  bool bypivot_ = false;
  std::string_view pivot_;
  std::size_t reach_ = 0;
  // The group of each word.
  std::vector<std::uint16_t> of_;
};

#endif  // TRELK_BUCKETSORT_H
