// The word rules of ORVANTIL: how a token is cleaned and when it is a word.
//
// What the program runs, from the typed name to wordlist.txt (the README's
// "The code" has the map of the rooms):
//   wordfiles   readwordfile opens the file (bytesource: a plain file only,
//               read at offsets; UTF-16 through utf16source) and cuts a big
//               one into a part a thread (cutsof, cutplace, runteam), each
//               thread with a word sink of the store's (wordsink.h);
//   wordscan    scansource splits each part's bytes into tokens and lowers
//               them where they lie (byte tables from bytetables.h), then
//               asks tokenfilter::acceptsize, below, whether each is a word
//               (tokenfilter::wordsize where no hyphen can reach), and hands
//               the words to the sink;
//   wordstore   the sink counts them, leaves out those its thread's known
//               table (knownwords.h) knows, and puts the others in the store's
//               partitions (a file read in parts: filed first, and added in
//               the rounds of a reading), each of which keeps each word once
//               (wordset); wordorder hands them over in byte order
//               (takeordered);
//   savelist    writes them with writelist and replaces wordlist.txt.
// The dialogue (dialogue.cpp) runs that path and shows what it found.
// wordchanger, tokenfilter::accept and acceptwords state the same rules a
// token at a time, for tests and tools; the program runs acceptsize and the
// byte tables.
#ifndef TRELK_H
#define TRELK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The acceptance rules for the tokens of one file, taken in order:
//   1. A token that ends in '-' is the first half of a word broken across
//      lines: it is dropped, and so is the token after it (the second half).
//      The halves are not joined, and the token after the second half is
//      taken normally even if the second half ends in '-' too. A token of
//      hyphens alone ('-', '--') is a dash with spaces around it, no half of
//      a word: it goes on to the rules below like any other token (which
//      reject it), and the token after it is taken normally.
//   2. The token is cleaned with wordchanger::changeword.
//   3. One trailing space (a trailing punctuation mark before cleaning) is
//      trimmed.
//   4. The word is accepted when it is at least 4 bytes long (bytes, not
//      letters) and has no space left inside, and the token was no longer
//      than longesttoken: a longer one is no word of any language (a disk
//      image's letters and NUL bytes), and keeping it whole would let one
//      file take all the memory there is.
// Use one filter per file: a hyphen at the end of one file does not reach
// into the next.
constexpr std::size_t longesttoken = std::size_t{1} << 20;

class tokenfilter {
 public:
  // The rules on what a reader knows of a token: its `size` in bytes, its
  // `last` byte as read, whether cleaning turns a byte before the last into
  // a space (`brokeninside`), and whether it is hyphens alone (`dash`,
  // hyphensalone below). Returns the size of the accepted word (the token
  // less one trailing mark), or 0 when the token is no word.
  std::size_t acceptsize(std::size_t size, unsigned char last, bool brokeninside, bool dash);

  // Rules 3 and 4 alone, for a token that the hyphen rule has let through
  // and that is no longer than longesttoken: the size of the word it makes
  // once one trailing mark (`trailingmark`: its last byte cleans to a space)
  // is trimmed, or 0 when it is no word. The scanner asks this directly of
  // the tokens that it knows the hyphen rule cannot touch. Subtracted and
  // compared, not branched on: a text's tokens end in a mark or not as they
  // come, and a guess wrong on every few tokens would cost more than the
  // rest.
  static std::size_t wordsize(std::size_t size, bool trailingmark, bool brokeninside) {
    size -= trailingmark ? 1u : 0u;
    return brokeninside || size < 4 ? 0 : size;
  }

  // The same, a token at a time (tests and tools): true when `token` makes
  // a dictionary word; that word, cleaned, is left in `word`.
  bool accept(std::string_view token, std::string& word);

  // True when the next token is dropped, whatever it is: the last one ended
  // in '-'.
  bool dropsnext() const { return dropnext_; }

 private:
  bool dropnext_ = false;
};

// True when each of the `size` bytes at `token` is '-' (a token has at least
// one). The last byte is looked at first, and alone, so that for a token
// that does not end in '-' the question costs the comparison the hyphen rule
// makes anyway.
inline bool hyphensalone(const unsigned char* token, std::size_t size) {
  if (token[size - 1] != '-') return false;
  for (std::size_t k = 0; k + 1 < size; ++k) {
    if (token[k] != '-') return false;
  }
  return true;
}

// Cleans a token so that a word can be told from its punctuation.
struct wordchanger {
  // Rewrites the first `wordsize` bytes of `word` in place, each as
  // changebyte (bytetables.h) says:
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

// The accepted words of one file's tokens, in token order, duplicates
// included (tests and tools).
std::vector<std::string> acceptwords(const std::vector<std::string>& txt);

#endif  // TRELK_H
