// The splitter: finds the tokens of a block of bytes, 64 at a time, from
// the masks that an instruction set's classification gives of each group
// (groupmasks-*.h), and hands them to a taker. Written once here, and built
// for each instruction set and taker where the scan is (wordblocks.h), the
// taker's calls inlined.
#ifndef TRELK_WORDSPLIT_H
#define TRELK_WORDSPLIT_H

#include <cstddef>
#include <cstdint>

#include "groupbits.h"
#include "groupkinds.h"
#include "trelk.h"

// The bytes after a block that a split may read: separators, so that every
// token search ends there, and a whole group of them.
constexpr std::size_t blockpadding = 64;

// The facts of the token from place `first` of the group at `group` up to,
// not including, place `stop`, read from the group's masks.
[[gnu::always_inline]] inline tokenfacts groupfacts(const unsigned char* group,
                                                    const groupkinds& kinds, unsigned first,
                                                    unsigned stop) {
  const std::uint64_t inside =
      ((std::uint64_t{1} << (stop - 1)) - 1) & (~std::uint64_t{0} << first);
  const std::uint64_t token = inside | std::uint64_t{1} << (stop - 1);
  tokenfacts t;
  t.size = stop - first;
  t.first = group[first];
  t.endsinhyphen = ((kinds.hyphens >> (stop - 1)) & 1) != 0;
  t.endsinmark = ((kinds.spaces >> (stop - 1)) & 1) != 0;
  t.spaceinside = (kinds.spaces & inside) != 0;
  t.dash = (kinds.hyphens & token) == token;
  return t;
}

// The one walk over a group's tokens: `ontoken(first, facts)` for each token
// that begins at a bit of `begins` and ends in the group, in order. Returns
// the place of the one that runs on past the group, or 64 when none does.
template <class Ontoken>
[[gnu::always_inline]] inline unsigned walkgroup(const unsigned char* group,
                                                 const groupkinds& kinds, std::uint64_t begins,
                                                 Ontoken&& ontoken) {
  for (; begins != 0; begins &= begins - 1) {
    const unsigned first = groupbits::lowest(begins);
    const std::uint64_t after = kinds.separators & (~std::uint64_t{0} << first);
    if (after == 0) return first;
    ontoken(first, groupfacts(group, kinds, first, groupbits::lowest(after)));
  }
  return 64;
}

// Finds the tokens of [p, end), the bytes after `end` being padding, each
// group's kinds given by `Kinds::classify`, and hands each to `taker`.
// Returns the start of a token that runs up to `end` (it may go on in the
// next block), or `end`.
//
// A taker is a class with these members, called directly (each split is
// built for one taker):
//   static constexpr bool judges: whether it takes the word path: the
//     tokens lowered in place, and the groups that the rules settle whole
//     handed over at once;
//   void token(const unsigned char* start, const tokenfacts& facts): the
//     facts.size bytes at `start` are a token;
//   and, when it judges:
//   bool pendingdrop() const: the hyphen rule drops the next token;
//   unsigned char* judgegroup(unsigned char* group, const groupkinds& kinds,
//     std::uint64_t begins): the tokens that begin at the bits of `begins`
//     in the 64 bytes at `group`, when none of them is a first half and no
//     drop is pending, so that each needs only tokenfilter::settledsize;
//     returns the start of the one that runs on past the group, or nullptr
//     (that one is the split's to hand over once it ends).
template <class Kinds, class Taker>
[[gnu::always_inline]] inline unsigned char* splitgroups(unsigned char* p, unsigned char* const end,
                                                         Taker& taker) {
  unsigned char* start = nullptr;  // of a token that goes on past a group
  for (unsigned char* q = p; q < end; q += 64) {
    groupkinds kinds = Kinds::template classify<Taker::judges>(q);
    // A token that reaches the block's end may go on in the bytes that the
    // next read brings: it runs on, as past a group.
    if (end - q < 64) kinds.separators &= (std::uint64_t{1} << (end - q)) - 1;
    unsigned pos = 0;
    if (start != nullptr) {
      if (kinds.separators == 0) continue;
      pos = groupbits::lowest(kinds.separators);
      taker.token(start, factsof(start, static_cast<std::size_t>(q + pos - start)));
      start = nullptr;
    }
    // Where the tokens from `pos` on begin: a byte of one after a separator
    // (before `pos` lies a separator, or the group's start after one).
    const std::uint64_t inword = ~kinds.separators;
    const std::uint64_t begins = inword & ~(inword << 1) & (~std::uint64_t{0} << pos);
    if constexpr (Taker::judges) {
      // The group is settled whole unless a first half in it, or one
      // pending, can drop a token. (A token that the block's end cuts runs
      // on, and is handed over once it ends.)
      if ((kinds.hyphens == 0 || !grouprules::firsthalves(begins, inword, kinds.hyphens, pos)) &&
          !taker.pendingdrop()) {
        start = taker.judgegroup(q, kinds, begins);
        continue;
      }
    }
    const unsigned runson = walkgroup(
        q, kinds, begins, [&](unsigned first, const tokenfacts& t) { taker.token(q + first, t); });
    if (runson < 64) start = q + runson;
  }
  return start != nullptr ? start : end;
}

#endif  // TRELK_WORDSPLIT_H
