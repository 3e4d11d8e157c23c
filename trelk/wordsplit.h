// The splitter: finds the tokens of a block of bytes, 64 at a time, from
// the masks that an instruction set's classification gives of each group
// (groupkinds-*.h), and hands them to a taker. Written once here, and built
// once for each instruction set (wordsplit-*.cpp), each with its takers
// inlined.
#ifndef TRELK_WORDSPLIT_H
#define TRELK_WORDSPLIT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>

#include "bytetables.h"
#include "groupbits.h"
#include "trelk.h"
#include "wordscan.h"

// The kinds of the bytes of a group of 64: bit k of `separators` is set
// where byte k is a separator, of `spaces` where cleaning turns it into a
// space (kindtable), and of `hyphens` where it is a hyphen. A classification
// that lowers also lowers each byte as lowertable does, in place.
struct groupkinds {
  std::uint64_t separators, spaces, hyphens;
};

// The bytes after a block that a split may read: separators, so that every
// token search ends there, and a whole group of them.
constexpr std::size_t blockpadding = 64;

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

// True when a byte before the last of the token is one that cleaning turns
// into a space: the word is broken (a trailing one is only trimmed).
inline bool brokeninside(const unsigned char* start, std::size_t size) {
  for (std::size_t k = 0; k + 1 < size; ++k) {
    if (kindtable[start[k]] == spacebyte) return true;
  }
  return false;
}

// Finds the tokens of [p, end), the bytes after `end` being padding, each
// group's kinds given by `Kinds::classify<lower>`, and hands each token to
// `taker`: lowered, and with the groups that the rules settle whole judged
// at once, when the taker is a wordtaker. Returns the start of a token that
// runs up to `end` (it may go on in the next block), or `end`.
template <class Kinds, class Taker>
[[gnu::always_inline]] inline unsigned char* splitgroups(unsigned char* p, unsigned char* const end,
                                                         Taker& taker) {
  constexpr bool judging = std::is_base_of_v<wordtaker, Taker>;
  unsigned char* start = nullptr;  // of a token that goes on past a group
  for (unsigned char* q = p; q < end; q += 64) {
    const groupkinds kinds = Kinds::template classify<judging>(q);
    unsigned pos = 0;
    if (start != nullptr) {
      if (kinds.separators == 0) continue;
      pos = groupbits::lowest(kinds.separators);
      if (q + pos >= end) return start;
      const auto size = static_cast<std::size_t>(q + pos - start);
      taker.token(start, size, brokeninside(start, size));
      start = nullptr;
    }
    // Where the tokens from `pos` on begin: a byte of one after a separator
    // (before `pos` lies a separator, or the group's start after one).
    const std::uint64_t inword = ~kinds.separators;
    std::uint64_t begins = inword & ~(inword << 1) & (~std::uint64_t{0} << pos);
    if constexpr (judging) {
      // The group is settled whole unless a first half in it, or one
      // pending, can drop a token, or the block's end cuts its tokens (a
      // token may run on into the bytes that the next read brings).
      if ((kinds.hyphens == 0 || !grouprules::firsthalves(begins, inword, kinds.hyphens, pos)) &&
          q + 64 < end && !taker.pendingdrop()) {
        start = taker.judgegroup(q, kinds, begins);
        continue;
      }
    }
    for (; begins != 0; begins &= begins - 1) {
      const unsigned first = groupbits::lowest(begins);
      const std::uint64_t after = kinds.separators & (~std::uint64_t{0} << first);
      if (after == 0) {
        start = q + first;
        break;
      }
      const unsigned stop = groupbits::lowest(after);
      if (q + stop >= end) return q + first;
      // The bytes from `first` up to, not including, the token's last one.
      const std::uint64_t inside =
          ((std::uint64_t{1} << (stop - 1)) - 1) & (~std::uint64_t{0} << first);
      taker.token(q + first, stop - first, (kinds.spaces & inside) != 0);
    }
  }
  return start != nullptr ? start : end;
}

// Every token, unchanged, to `ontoken`.
class tokenlist final : public tokentaker {
 public:
  explicit tokenlist(const std::function<void(std::string_view)>& ontoken) : ontoken_(ontoken) {}
  void token(const unsigned char* start, std::size_t size, bool) override {
    ++tokens_;
    ontoken_(std::string_view(reinterpret_cast<const char*>(start), size));
  }
  void endblock() override {}
  std::int64_t tokens() const { return tokens_; }

 private:
  const std::function<void(std::string_view)>& ontoken_;
  std::int64_t tokens_ = 0;
};

class wordjudge;

// splitgroups built for each instruction set and each taker: splitplain
// classifies through the byte tables, splitsse2 with SSE2, splitavx2 with
// AVX2 (call it only where canscan(scanner::avx2) holds).
unsigned char* splitplain(unsigned char* p, unsigned char* end, wordjudge& taker);
unsigned char* splitplain(unsigned char* p, unsigned char* end, tokenlist& taker);
#ifdef TRELK_X86_SPLITTERS
unsigned char* splitsse2(unsigned char* p, unsigned char* end, wordjudge& taker);
unsigned char* splitsse2(unsigned char* p, unsigned char* end, tokenlist& taker);
unsigned char* splitavx2(unsigned char* p, unsigned char* end, wordjudge& taker);
unsigned char* splitavx2(unsigned char* p, unsigned char* end, tokenlist& taker);
#endif

#endif  // TRELK_WORDSPLIT_H
