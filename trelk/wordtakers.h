// What a split (wordsplit.h) hands its tokens to: the declared interfaces
// of the takers, the word path's judge (wordjudge.h) and the plain token
// list alike.
#ifndef TRELK_WORDTAKERS_H
#define TRELK_WORDTAKERS_H

#include <cstddef>
#include <cstdint>

#include "groupkinds.h"

// What a split hands on, a token at a time. A split lowers nothing for it:
// the tokens come as they are in the file. The takers are final classes and
// each split is built for one, so that its calls are direct, and inlined.
class tokentaker {
 public:
  // The `size` bytes at `start` (size 1 or more) are a token, and a byte
  // before its last cleans to a space when `broken`.
  virtual void token(const unsigned char* start, std::size_t size, bool broken) = 0;
  // A block has been read and every token before its end handed over.
  virtual void endblock() = 0;

 protected:
  ~tokentaker() = default;
};

// What a split hands on to the word rules: the tokens lowered in place, and
// whole groups whose tokens the rules' group form settles (judgegroup).
class wordtaker : public tokentaker {
 public:
  // True when the hyphen rule drops the next token, whatever it is.
  virtual bool pendingdrop() const = 0;
  // The tokens that begin at the bits of `begins` in the 64 bytes at
  // `group`, of kinds `kinds`, when none of them is a first half and no
  // drop is pending: the tokens shorter than shortestword change nothing,
  // and the others need only rule 4 (tokenfilter::wordsize). Returns the
  // start of the token that runs on past the group, or nullptr; that one is
  // the caller's to hand over once it ends.
  virtual unsigned char* judgegroup(unsigned char* group, groupkinds kinds,
                                    std::uint64_t begins) = 0;
  // A token too long to keep, which can never be listed, followed to its
  // end without its bytes: its `size`, its `last` byte, a would-be space
  // before it (`broken`), and whether it is hyphens alone (`dash`).
  virtual void skipped(std::size_t size, unsigned char last, bool broken, bool dash) = 0;

 protected:
  ~wordtaker() = default;
};

#endif  // TRELK_WORDTAKERS_H
