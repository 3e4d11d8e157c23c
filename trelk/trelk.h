// The word pipeline of ORVANTIL and the dialogue that drives it.
//
// A text file becomes a word list in these stages, each callable on its own:
//   readtokens    bytes -> tokens (runs of non-whitespace bytes)
//   tokenfilter   tokens -> accepted, cleaned words (duplicates included)
//   wordset       accepted words -> distinct words
//   orderwords    distinct words -> ascending unsigned byte order
//   writelist / savelist   words -> wordlist.txt, one per line
// The dialogue streams each file's tokens through the first three stages, so
// memory grows with the number of distinct words, not with the file.
#ifndef TRELK_H
#define TRELK_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Cleans a token so that a word can be told from its punctuation.
struct wordchanger {
  // Rewrites the first `wordsize` bytes of `word` in place:
  //   - A to Z become a to z;
  //   - a to z, NUL and every byte of 128 and above stay as they are, so the
  //     bytes of UTF-8 letters pass untouched and keep their case;
  //   - every other byte (controls, blanks, digits, ASCII punctuation, DEL)
  //     becomes a space.
  // Nothing happens for a `wordsize` of 0 or less.
  void changeword(char* word, std::int64_t wordsize) const;

  // True when one of the first `wordsize` bytes is a space: a cleaned word
  // with a space inside is broken and no dictionary word.
  bool testword(const char* word, std::int64_t wordsize) const;
};

// Splits `in` into tokens and hands each to `ontoken`, in order. A token is a
// maximal run of bytes other than space, tab, LF, VT, FF and CR; NUL and the
// bytes of 128 and above belong to tokens. A UTF-8 byte-order mark at the very
// start is skipped, so it never sticks to the first word. The stream should be
// binary. Reading stops at its end or at a read error, which leaves the stream
// bad(). Returns the number of tokens.
std::int64_t readtokens(std::istream& in, const std::function<void(std::string_view)>& ontoken);

// The acceptance rules for the tokens of one file, taken in order:
//   1. A token that ends in '-' is the first half of a word broken across
//      lines: it is dropped, and so is the token after it (the second half).
//      The halves are not joined, and the token after the second half is
//      taken normally even if the second half ends in '-' too.
//   2. The token is cleaned with wordchanger::changeword.
//   3. One trailing space (a trailing punctuation mark before cleaning) is
//      trimmed.
//   4. The word is accepted when it is at least 4 bytes long (bytes, not
//      letters) and has no space left inside.
// Use one filter per file: a hyphen at the end of one file does not reach
// into the next.
class tokenfilter {
 public:
  // True when `token` makes a dictionary word; that word is left in `word`.
  bool accept(std::string_view token, std::string& word);

 private:
  wordchanger w_;
  bool dropnext_ = false;
};

// The accepted words of one file's tokens, in token order, duplicates
// included.
std::vector<std::string> acceptwords(const std::vector<std::string>& txt);

class sortedwords;

// A set of distinct words. Words that begin with a NUL byte or a space, and
// empty words, are never taken.
//
// Built for vocabularies of millions: the words' bytes are kept one after the
// other in large chunks, and an open-addressing table holds, per word, its
// place in the chunks and a few bits of its hash, so a lookup touches one
// table slot and, only when those bits agree, the word itself.
class wordset {
 public:
  wordset();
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
  // Moves the words out, in no particular order, and leaves the set empty.
  std::vector<std::string> take();
  // Moves the words out in ascending byte order, as orderwords sorts, and
  // leaves the set empty.
  sortedwords takeordered();

 private:
  bool insert(std::string_view word, std::uint64_t hash);
  std::uint64_t store(std::string_view word);
  std::string_view stored(std::uint64_t place) const;
  void grow();

  std::vector<std::uint64_t> slots_;  // hash bits and place of a word; 0 when free
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::vector<std::size_t> chunkused_;
  std::int64_t size_ = 0;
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

// The distinct words of `dict` in the order of their first occurrence, as a
// wordset takes them.
std::vector<std::string> eliminateduplicates(const std::vector<std::string>& dict);

// Sorts the words in ascending byte order, bytes compared as unsigned values
// (so UTF-8 letters sort after z) and a proper prefix first.
std::vector<std::string> orderwords(std::vector<std::string> dicte);

// The line end of wordlist.txt: CR LF on Windows, LF elsewhere.
extern const std::string_view listlineend;

// Writes each word followed by a line end. False when the stream failed.
bool writelist(std::ostream& out, const std::vector<std::string>& dictsa);
// The same for the sorted words of a set (a name of its own, so that a
// braced list still picks the vector).
bool writesorted(std::ostream& out, const sortedwords& dictsa);

// Replaces `file` with the word list, all or nothing: the words go to a
// temporary file beside it (`file` with ".tmp" added), which is renamed over
// `file` only once it is complete and closed. On failure `file` is left as it
// was, the temporary file is removed, `err` gets the reason, and the result
// is false.
bool savelist(const std::filesystem::path& file, const std::vector<std::string>& dictsa,
              std::string* err);
bool savesorted(const std::filesystem::path& file, const sortedwords& dictsa, std::string* err);

// Counts of one run's words.
struct wordcount {
  std::int64_t found = 0;  // accepted words, duplicates included
  wordset dicte;           // the distinct words
};

// What became of reading one input file.
enum class readresult {
  ok,       // read to its end, at least one token
  missing,  // cannot be opened, is a folder, or holds no token
  failed,   // reading stopped at an error: the file was not read whole
};

// Passes the tokens of `in` (a binary stream) through acceptance into
// `words`, with exactly the result of readtokens, tokenfilter and
// wordset::insert, but in one pass over large blocks: each byte is split,
// cleaned and lower-cased through byte tables where it lies, and the accepted
// words go to the set in batches. A read error gives `failed` and the reason
// in `err`, since a file read only in part would silently lose words.
readresult readwords(std::istream& in, wordcount& words, std::string* err);

// Opens `file` as bytes and reads it with readwords; the file is closed on
// return. While a file of more than 64 MiB is read, a line on standard error
// shows how far reading has come, when standard error is a terminal.
readresult readwordfile(const std::filesystem::path& file, wordcount& words, std::string* err);

// One answer typed at the console: the whole line without its line end (and
// without a CR before it). Empty when the input has ended. Flushes `out`
// first, so the question is on screen before the program waits.
std::string readanswer(std::istream& in, std::ostream& out);

// The whole dialogue, from the banner to the last wait. Answers and waits are
// read from `in`, every screen goes to `out`, and file names are taken
// relative to `folder` (an empty folder takes them as typed). Returns the exit
// status: 0 when wordlist.txt was written, 1 when an input file was missing,
// empty or unreadable, memory ran out, or wordlist.txt could not be written.
int rundialogue(std::istream& in, std::ostream& out, const std::filesystem::path& folder);

// True when standard error is a terminal, where a progress line may be shown
// without ending up in a log.
bool stderristerminal();

#endif  // TRELK_H
