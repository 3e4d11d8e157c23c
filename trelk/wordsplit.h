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
#include "groupkinds.h"
#include "trelk.h"
#include "wordtakers.h"

// The bytes after a block that a split may read: separators, so that every
// token search ends there, and a whole group of them.
constexpr std::size_t blockpadding = 64;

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
