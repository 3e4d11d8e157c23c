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
#include <string_view>

#include "bytetables.h"
#include "groupbits.h"

// The two sizes of the rules. A build may give others (CI builds the tests
// at several, to show that nothing else in the program depends on these
// values); a size outside its range below is refused here.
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

// The ranges of the two sizes, and why. Every speed mechanism of the
// program serves every size in them, or gives way for the sizes it cannot
// serve (the known table knows no word shorter than its four loads or
// longer than they cover; a settled group's tokens are held to the longest
// token whenever a group can hold a longer one; the long-enough mask counts
// a token that runs past its group as long enough): none narrows them.
//   shortestword: from 2 bytes (a word is more than a letter) to 64 KiB (no
//   language has a longer word, and the tests' words are built from it).
//   longesttoken: from shortestword (the longest token can make a word) to
//   1 GiB: a token that may be listed is held whole in a reading thread's
//   buffer, which doubles to take it, and the store keeps it.
constexpr std::size_t shortestwordrange[] = {2, std::size_t{1} << 16};
constexpr std::size_t longesttokenrange[] = {shortestword, std::size_t{1} << 30};
static_assert(shortestword >= shortestwordrange[0] && shortestword <= shortestwordrange[1],
              "the shortest word is from 2 bytes to 64 KiB (trelk.h says why)");
static_assert(longesttoken >= longesttokenrange[0] && longesttoken <= longesttokenrange[1],
              "the longest token is from the shortest word to 1 GiB (trelk.h says why)");

// Rule 5: true when a word that begins with `first` is left out of every list.
constexpr bool neverlisted(unsigned char first) { return first == 0; }

// True when `word` goes into a list: a word the rules accept, which is never
// empty, never begins with a space (a token's first byte is no separator,
// and one that cleans to a space would be inside), and is left out when
// rule 5 says so. The set holds every list to this.
inline bool listable(std::string_view word) {
  return !word.empty() && !neverlisted(static_cast<unsigned char>(word.front())) &&
         word.front() != ' ';
}

// What the rules know of a token, and no more: every path that finds tokens
// (a group's masks, a token read byte by byte, a long one followed without
// its bytes) fills one, and tokenfilter judges it.
struct tokenfacts {
  std::size_t size = 0;       // its bytes, 1 or more
  unsigned char first = 0;    // its first byte, as read (rule 5)
  bool endsinhyphen = false;  // its last byte is a hyphen (rule 1)
  bool endsinmark = false;    // its last byte cleans to a space (rule 3)
  bool spaceinside = false;   // a byte before its last cleans to a space (rule 4)
  bool dash = false;          // hyphens alone (rule 1)
};

// The facts of the `size` bytes at `token` (size 1 or more), read a byte at
// a time.
inline tokenfacts factsof(const unsigned char* token, std::size_t size) {
  tokenfacts t;
  t.size = size;
  t.first = token[0];
  const unsigned char last = token[size - 1];
  t.endsinhyphen = last == hyphen;
  t.endsinmark = kindtable[last] == spacebyte;
  // Each question stops at its answer: few tokens are dashes, and a space
  // inside is seen at once in most that have one.
  t.spaceinside = [&] {
    for (std::size_t k = 0; k + 1 < size; ++k) {
      if (kindtable[token[k]] == spacebyte) return true;
    }
    return false;
  }();
  t.dash = t.endsinhyphen;
  for (std::size_t k = 0; k + 1 < size && t.dash; ++k) t.dash = token[k] == hyphen;
  return t;
}

// The facts of a token whose bytes are those of `front`, then those of
// `back`.
inline tokenfacts joined(const tokenfacts& front, const tokenfacts& back) {
  tokenfacts t = back;
  t.size = front.size + back.size;
  t.first = front.first;
  t.spaceinside = front.spaceinside || front.endsinmark || back.spaceinside;
  t.dash = front.dash && back.dash;
  return t;
}

class tokenfilter {
 public:
  // Every rule on the next token of the file: returns the size of the word
  // it makes (the token less one trailing mark), or 0 when it is no word.
  std::size_t acceptsize(const tokenfacts& t);

  // The rules after the hyphen rule, for a token that it lets through: the
  // size of the word, or 0. The scanner asks this directly of the tokens
  // that it knows the hyphen rule cannot touch, each no longer than
  // `most` (the bytes of a group, say), so that a check no such token can
  // fail is left out. Subtracted and compared, not branched on: a text's
  // tokens end in a mark or not as they come, and a guess wrong on every few
  // tokens would cost more than the rest.
  template <std::size_t most = SIZE_MAX>
  static std::size_t settledsize(const tokenfacts& t) {
    const std::size_t size = t.size - (t.endsinmark ? 1u : 0u);
    bool no = t.spaceinside || size < shortestword;
    if constexpr (most > longesttoken) no = no || t.size > longesttoken;
    return no ? 0 : size;
  }

  // True when no list can take the word that the token makes, if any: the
  // scanner may then follow a long one without keeping its bytes.
  static bool neverkept(const tokenfacts& t) {
    return neverlisted(t.first) || t.spaceinside || t.size > longesttoken;
  }

  // True when the next token is dropped, whatever it is: the last one ended
  // in a hyphen.
  bool dropsnext() const { return dropnext_; }

 private:
  bool dropnext_ = false;
};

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
  // with a space inside is no dictionary word.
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
  // A token that reaches k places on, for every k below 64, runs on.
  constexpr std::size_t reach = shortestword < 64 ? shortestword : 64;
  for (std::size_t k = 1; k < reach; ++k) {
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
