// The word rules of ORVANTIL: which tokens of a file make words, and the
// constants those rules need, stated once here (with the byte tables of
// bytetables.h) in both forms the program runs: a token at a time, and a
// group of 64 bytes as masks. Every other room takes them from here.
//
// The rooms that apply them, and a token's way through them from the typed
// name to wordlist.txt, are mapped in ARCHITECTURE.md.
#ifndef TRELK_H
#define TRELK_H

#include <cstddef>
#include <cstdint>

#include "groupbits.h"

// The two sizes of the rules. A build may give others (the tests are run so,
// to show that nothing else in the program depends on these values).
#ifndef TRELK_MINWORD
#define TRELK_MINWORD 4
#endif
#ifndef TRELK_LONGESTTOKEN
#define TRELK_LONGESTTOKEN 1048576
#endif

// The acceptance rules for the tokens of one file (a token is a run of bytes
// between separators, bytetables.h), taken in order:
//   1. A token that ends in a hyphen is the first half of a word broken
//      across lines: it is dropped, and so is the token after it (the second
//      half). The halves are not joined, and the token after the second half
//      is taken normally even if the second half ends in a hyphen too. A
//      token of hyphens alone ('-', '--') is a dash with spaces around it, no
//      half of a word: it goes on to the rules below like any other token
//      (which reject it), and the token after it is taken normally.
//   2. The token is cleaned with wordchanger::changeword.
//   3. One trailing space (a trailing punctuation mark before cleaning) is
//      trimmed.
//   4. The word is accepted when it is at least shortestword bytes long
//      (bytes, not letters) and has no space left inside, and the token was
//      no longer than longesttoken: a longer one is no word of any language
//      (a disk image's letters and NUL bytes), and keeping it whole would let
//      one file take all the memory there is.
//   5. An accepted word that begins with a NUL byte counts as found, but is
//      never listed (neverlisted).
// Use one filter per file: a hyphen at the end of one file does not reach
// into the next.
constexpr std::size_t shortestword = TRELK_MINWORD;
constexpr std::size_t longesttoken = TRELK_LONGESTTOKEN;
constexpr unsigned char hyphen = '-';
static_assert(shortestword >= 2, "a word is longer than its trailing mark");
static_assert(longesttoken >= shortestword, "the longest token can make a word");

// Rule 5: true when a word that begins with `first` is left out of every list.
constexpr bool neverlisted(unsigned char first) { return first == 0; }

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
    return brokeninside || size < shortestword ? 0 : size;
  }

  // True when the next token is dropped, whatever it is: the last one ended
  // in a hyphen.
  bool dropsnext() const { return dropnext_; }

 private:
  bool dropnext_ = false;
};

// True when each of the `size` bytes at `token` is a hyphen (a token has at
// least one). The last byte is looked at first, and alone, so that for a
// token that does not end in one the question costs the comparison the
// hyphen rule makes anyway.
inline bool hyphensalone(const unsigned char* token, std::size_t size) {
  if (token[size - 1] != hyphen) return false;
  for (std::size_t k = 0; k + 1 < size; ++k) {
    if (token[k] != hyphen) return false;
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

// The same rules on a group of 64 bytes, as the splitter sees one: bit k of
// a mask stands for byte k of the group, and `inword` has the bits of the
// bytes that are no separators.
namespace grouprules {

// Rule 4's length: the bits of `begins` (tokens' first bytes) whose token
// has at least shortestword bytes, counting those that run on past the group
// (its last places) as long enough.
inline std::uint64_t longenough(std::uint64_t begins, std::uint64_t inword) {
  for (std::size_t k = 1; k < shortestword; ++k) {
    begins &= inword >> k | ~(~std::uint64_t{0} >> k);
  }
  return begins;
}

// The most tokens of shortestword bytes or more that begin in one group:
// each but the last has a separator after it, and the last may run on.
constexpr std::size_t mostlongtokens = 63 / (shortestword + 1) + 1;

// Rule 1: true when a token that ends in the group from `pos` on (before its
// last place, whose token may go on) ends in a hyphen and is not hyphens
// alone: the first half of a word broken across lines. `begins` are the
// tokens' first bytes from `pos` on; a token that began before them is
// taken for a first half.
inline bool firsthalves(std::uint64_t begins, std::uint64_t inword, std::uint64_t hyphens,
                        unsigned pos) {
  const std::uint64_t ends =
      inword & ~(inword >> 1) & ~(std::uint64_t{1} << 63) & (~std::uint64_t{0} << pos);
  for (std::uint64_t last = ends & hyphens; last != 0; last &= last - 1) {
    const unsigned e = groupbits::lowest(last);
    const std::uint64_t upto = (std::uint64_t{2} << e) - 1;
    const std::uint64_t below = begins & upto;
    if (below == 0) return true;
    const unsigned b = groupbits::highest(below);
    const std::uint64_t token = upto & ~((std::uint64_t{1} << b) - 1);
    if ((hyphens & token) != token) return true;
  }
  return false;
}

}  // namespace grouprules

#endif  // TRELK_H
