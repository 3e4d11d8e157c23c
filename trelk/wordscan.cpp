// The scanner. Each block of the file is split where it lies: tokens are
// found, lowered in place and judged without being copied, and only the
// accepted words are handed to the sink, in batches.

#include "wordscan.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "bytetables.h"
#include "trelk.h"

#ifdef TRELK_HAS_SSE2
#include <immintrin.h>
#endif

namespace {

// True when a byte before the last of the token is one that cleaning turns
// into a space: the word is broken (a trailing one is only trimmed).
bool brokeninside(const unsigned char* start, std::size_t size) {
  for (std::size_t k = 0; k + 1 < size; ++k) {
    if (kindtable[start[k]] == spacebyte) return true;
  }
  return false;
}

// The bytes after a block that the splitters may read: separators, so that
// every token search ends there. The vector splitters read whole groups of 64.
constexpr std::size_t blockpadding = 64;

// What a scan does with what it finds, for scanblocks and the splitters:
//   h.token(start, size, broken)         a token, lowered if `lower`;
//   h.pendingdrop()                      true when the next token is dropped
//                                        by the hyphen rule, whatever its size;
//   h.reserve()                          room for the words of one group;
//   h.commit(words, tokens)              the words written there, and the
//                                        tokens of the group, all counted
//                                        (these three only when `dropshort`);
//   h.skipped(size, last, broken, dash)  a long token followed without its
//                                        bytes (only when `skiplong`);
//   h.endblock()                         a block read and handed over.
// With `dropshort`, the fast splitter leaves out the tokens of fewer than
// four bytes that cannot touch the hyphen rule: no word is that short, and a
// text's many short tokens ("a", "of", "I.") then cost a few mask operations
// a group rather than a turn of the token loop each.

// Finds the tokens of [p, end), lowering them in place when `lower`, and
// hands each to `h.token(start, size, broken)`. Returns the start of a token
// that runs up to `end` (it may go on in the next block), or `end`.
template <bool lower, class Handler>
unsigned char* splitplain(unsigned char* p, unsigned char* const end, Handler& h) {
  for (;;) {
    while (p < end && kindtable[*p] == separatorbyte) ++p;
    if (p == end) return end;
    unsigned char* const start = p;
    std::size_t spaces = 0;
    for (;;) {
      const unsigned char b = *p;
      const unsigned char kind = kindtable[b];
      if (kind == separatorbyte) break;
      spaces += kind;
      if (lower) *p = lowertable[b];
      ++p;
    }
    if (p == end) return start;
    const auto size = static_cast<std::size_t>(p - start);
    h.token(start, size, spaces > (kindtable[p[-1]] == spacebyte ? 1u : 0u));
  }
}

#ifdef TRELK_HAS_SSE2
// The set bits of `x`, without the call that the compiler makes of
// __builtin_popcountll for a processor that may lack POPCNT.
inline int countbits(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// The byte ranges of kindtable and lowertable, sixteen bytes at a time; a
// test holds them to the tables for every byte value. Bit k of `hyphens` is
// set where byte k is '-'.
template <bool lower>
[[gnu::always_inline]] inline void classifysse2(unsigned char* p, std::uint64_t& separators,
                                                std::uint64_t& spaces, std::uint64_t& hyphens) {
  separators = 0;
  spaces = 0;
  hyphens = 0;
  const auto within = [](__m128i v, char low, char count) {
    // v - low, as unsigned bytes, at most count - 1.
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(static_cast<char>(count - 1))), t);
  };
  const auto bits = [](__m128i m, std::size_t i) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << (16 * i);
  };
  for (std::size_t i = 0; i < 4; ++i) {
    auto* at = reinterpret_cast<__m128i*>(p + 16 * i);
    __m128i v = _mm_loadu_si128(at);
    const __m128i separator =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), within(v, '\t', 5));
    const __m128i upper = within(v, 'A', 26);
    const __m128i kept =
        _mm_or_si128(_mm_or_si128(upper, within(v, 'a', 26)),
                     _mm_or_si128(_mm_cmplt_epi8(v, _mm_setzero_si128()),  // 128 and above
                                  _mm_cmpeq_epi8(v, _mm_setzero_si128())));
    const __m128i space = _mm_andnot_si128(_mm_or_si128(kept, separator), _mm_set1_epi8(-1));
    hyphens |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')), i);
    if (lower) {
      v = _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
      _mm_storeu_si128(at, v);
    }
    separators |= bits(separator, i);
    spaces |= bits(space, i);
  }
}

// The same ranges, 32 bytes at a time.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i within(__m256i v, char low, char count) {
  const __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8(low));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(static_cast<char>(count - 1))), t);
}

[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t bits(__m256i m, std::size_t i) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(m))) << (32 * i);
}

template <bool lower>
[[gnu::target("avx2")]] inline void classifyavx2(unsigned char* p, std::uint64_t& separators,
                                                 std::uint64_t& spaces, std::uint64_t& hyphens) {
  separators = 0;
  spaces = 0;
  hyphens = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    auto* at = reinterpret_cast<__m256i*>(p + 32 * i);
    __m256i v = _mm256_loadu_si256(at);
    const __m256i separator =
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')), within(v, '\t', 5));
    const __m256i upper = within(v, 'A', 26);
    const __m256i kept =
        _mm256_or_si256(_mm256_or_si256(upper, within(v, 'a', 26)),
                        _mm256_or_si256(_mm256_cmpgt_epi8(_mm256_setzero_si256(), v),  // 128 up
                                        _mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
    const __m256i space =
        _mm256_andnot_si256(_mm256_or_si256(kept, separator), _mm256_set1_epi8(-1));
    hyphens |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('-')), i);
    if (lower) {
      v = _mm256_add_epi8(v, _mm256_and_si256(upper, _mm256_set1_epi8(0x20)));
      _mm256_storeu_si256(at, v);
    }
    separators |= bits(separator, i);
    spaces |= bits(space, i);
  }
}

// True when a token that ends in the group from `pos` on (before its last
// place, whose token may go on) ends in '-' and is not hyphens alone: the
// first half of a word broken across lines, for the hyphen rule. `begins`
// are the tokens' first bytes from `pos` on; a token that began before
// them is taken for a first half.
inline bool firsthalves(std::uint64_t begins, std::uint64_t inword, std::uint64_t hyphens,
                        unsigned pos) {
  const std::uint64_t ends =
      inword & ~(inword >> 1) & ~(std::uint64_t{1} << 63) & (~std::uint64_t{0} << pos);
  for (std::uint64_t last = ends & hyphens; last != 0; last &= last - 1) {
    const auto e = static_cast<unsigned>(__builtin_ctzll(last));
    const std::uint64_t upto = (std::uint64_t{2} << e) - 1;
    const std::uint64_t below = begins & upto;
    if (below == 0) return true;
    const auto b = static_cast<unsigned>(63 - __builtin_clzll(below));
    const std::uint64_t token = upto & ~((std::uint64_t{1} << b) - 1);
    if ((hyphens & token) != token) return true;
  }
  return false;
}

// As splitplain, 64 bytes at a time, each group's masks made by `classify`;
// with `dropshort`, the short tokens that cannot matter are counted rather
// than handed over.
template <auto classify, bool dropshort, class Handler>
[[gnu::always_inline]] inline unsigned char* splitgroups(unsigned char* p, unsigned char* const end,
                                                         Handler& h) {
  unsigned char* start = nullptr;  // of a token that goes on past a group
  for (unsigned char* q = p; q < end; q += 64) {
    std::uint64_t separators, spaces, hyphens;
    classify(q, separators, spaces, hyphens);
    unsigned pos = 0;
    if (start != nullptr) {
      if (separators == 0) continue;
      pos = static_cast<unsigned>(__builtin_ctzll(separators));
      if (q + pos >= end) return start;
      const auto size = static_cast<std::size_t>(q + pos - start);
      h.token(start, size, brokeninside(start, size));
      start = nullptr;
    }
    // Where the tokens from `pos` on begin: a byte of one after a separator
    // (before `pos` lies a separator, or the group's start after one).
    const std::uint64_t inword = ~separators;
    std::uint64_t begins = inword & ~(inword << 1) & (~std::uint64_t{0} << pos);
    if constexpr (dropshort) {
      if ((hyphens == 0 || !firsthalves(begins, inword, hyphens, pos)) && q + 64 < end &&
          !h.pendingdrop()) {
        // Without a first half in the group, and none pending, a token of
        // fewer than four bytes can change nothing, and the others need only
        // the trim and the length (tokenfilter::wordsize): a dash of hyphens
        // alone is no word by those rules either. A token that may run
        // on past the group (its last three places) is handed over as any
        // other, and so is every token of the group that the block's end
        // cuts (not this group). The words go straight to the batch, and
        // are counted once a group.
        const std::uint64_t four = inword & (inword >> 1 | std::uint64_t{1} << 63) &
                                   (inword >> 2 | std::uint64_t{3} << 62) &
                                   (inword >> 3 | std::uint64_t{7} << 61);
        std::string_view* const out = h.reserve();
        std::size_t words = 0;
        std::int64_t tokens = countbits(begins);
        for (begins &= four; begins != 0; begins &= begins - 1) {
          const auto first = static_cast<unsigned>(__builtin_ctzll(begins));
          const std::uint64_t after = separators & (~std::uint64_t{0} << first);
          if (after == 0) {
            start = q + first;
            --tokens;  // counted when it ends
            break;
          }
          const auto stop = static_cast<unsigned>(__builtin_ctzll(after));
          const std::uint64_t inside =
              ((std::uint64_t{1} << (stop - 1)) - 1) & (~std::uint64_t{0} << first);
          const std::size_t size = tokenfilter::wordsize(
              stop - first, ((spaces >> (stop - 1)) & 1) != 0, (spaces & inside) != 0);
          // Written whether a word or not, and kept by the count: a branch
          // here would be guessed wrong too often.
          out[words] = std::string_view(reinterpret_cast<const char*>(q + first), size);
          words += size != 0 ? 1u : 0u;
        }
        h.commit(words, tokens);
        continue;
      }
    }
    for (; begins != 0; begins &= begins - 1) {
      const auto first = static_cast<unsigned>(__builtin_ctzll(begins));
      const std::uint64_t after = separators & (~std::uint64_t{0} << first);
      if (after == 0) {
        start = q + first;
        break;
      }
      const auto stop = static_cast<unsigned>(__builtin_ctzll(after));
      if (q + stop >= end) return q + first;
      // The bytes from `first` up to, not including, the token's last one.
      const std::uint64_t inside =
          ((std::uint64_t{1} << (stop - 1)) - 1) & (~std::uint64_t{0} << first);
      h.token(q + first, stop - first, (spaces & inside) != 0);
    }
  }
  return start != nullptr ? start : end;
}

// GCC inlines AVX2 code only into a function built for AVX2, so the AVX2
// splitter is one, with all it calls inlined (flatten), as scanblocks has
// the SSE2 one.
template <bool lower, bool dropshort, class Handler>
[[gnu::target("avx2"), gnu::flatten]] unsigned char* splitavx2(unsigned char* p,
                                                               unsigned char* const end,
                                                               Handler& h) {
  return splitgroups<classifyavx2<lower>, dropshort>(p, end, h);
}
#endif

// What the rules still ask of a long token that can never be listed: one
// with a byte inside that cleaning turns into a space (it is no word), one
// longer than longesttoken (no word either), or one that begins with NUL (no
// list takes it, though it counts as found). Its bytes are not kept, so a
// file of junk costs no more memory than a book.
struct skippedtoken {
  bool on = false;
  std::size_t size = 0;
  unsigned char last = 0;  // the hyphen rule and the trim look at it
  bool broken = false;     // a would-be space before `last`
  bool dash = false;       // hyphens alone so far
};

// Reads `in` to its end in large blocks and hands every token to `h`
// (above), split by `how` and lowered when `lower`. A token cut by a block's
// end has its bytes moved to the front, and the next block is read after
// them. When `skiplong`, a token too long for the buffer that can never be
// listed is followed to its end without its bytes and handed to
// `h.skipped`. `h.endblock` is told after each block, before the bytes
// handed over move.
// Returns the reason a read failed, or nothing when `in` was read to its end.
template <bool lower, bool skiplong, bool dropshort, class Handler>
std::string scanblocks(bytesource& in, bool atstart, scanner how, Handler& h) {
  // Blocks of 256 KiB: the system's copy of a block is still in the core's
  // own cache when the splitter reads it, beside the known table, where a
  // megabyte was not (BENCHMARKS.md). A source that is smaller, or cannot
  // tell its size, gets a smaller buffer first (64 KiB at least), and a
  // read that fills the buffer doubles it, up to a block.
  constexpr std::size_t smallestblock = std::size_t{1} << 16;
  constexpr std::size_t blocksize = std::size_t{1} << 18;
  std::size_t capacity = smallestblock;
  while (capacity < blocksize && capacity < in.sizehint()) capacity *= 2;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[capacity + blockpadding]);
  std::size_t carried = 0;
  bool filled = false;
  skippedtoken skip;
  for (;;) {
    const bool longtoken = carried > capacity / 2;
    if (longtoken && skiplong &&
        (buffer[0] == 0 || carried > longesttoken || brokeninside(buffer.get(), carried))) {
      skip = {true, carried, buffer[carried - 1], brokeninside(buffer.get(), carried),
              hyphensalone(buffer.get(), carried)};
      carried = 0;
    } else if (longtoken || (filled && capacity < blocksize)) {
      // A token as long as half the buffer, or a file that fills it: make
      // room for more.
      std::unique_ptr<unsigned char[]> bigger(new unsigned char[2 * capacity + blockpadding]);
      std::memcpy(bigger.get(), buffer.get(), carried);
      buffer = std::move(bigger);
      capacity *= 2;
    }
    const readcount read =
        in.read(reinterpret_cast<char*>(buffer.get() + carried), capacity - carried);
    const std::size_t got = read.bytes;
    filled = got == capacity - carried;
    // The file was not read whole: its words are not complete either.
    if (!read.failure.empty()) return read.failure;
    // The end; but a start still waiting for its mark is split first.
    const bool ended = got == 0;
    if (ended && !(atstart && carried > 0)) break;
    unsigned char* p = buffer.get();
    unsigned char* const end = p + carried + got;
    std::memset(end, ' ', blockpadding);
    if (atstart) {
      // A source may hand the first bytes over one or two at a time: the
      // mark is looked for once three are here, or all there are.
      if (!ended && carried + got < 3) {
        carried += got;
        h.endblock();
        continue;
      }
      atstart = false;
      if (carried + got >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    }
    if (skip.on) {
      unsigned char* stop = p;
      while (kindtable[*stop] != separatorbyte) ++stop;  // the padding ends it
      if (stop > p) {
        const auto size = static_cast<std::size_t>(stop - p);
        skip.broken = skip.broken || kindtable[skip.last] == spacebyte || brokeninside(p, size);
        skip.dash = skip.dash && hyphensalone(p, size);
        skip.last = stop[-1];
        skip.size += size;
      }
      if (stop == end) {  // it goes on in the next block
        h.endblock();
        continue;
      }
      h.skipped(skip.size, skip.last, skip.broken, skip.dash);
      skip.on = false;
      p = stop;
    }
    const unsigned char* rest = end;
#ifdef TRELK_HAS_SSE2
    if (how == scanner::sse2) rest = splitgroups<classifysse2<lower>, dropshort>(p, end, h);
    if (how == scanner::avx2) rest = splitavx2<lower, dropshort>(p, end, h);
#endif
    if (how == scanner::plain) rest = splitplain<lower>(p, end, h);
    carried = static_cast<std::size_t>(end - rest);
    // What was handed over views this block, whose tail is about to move.
    h.endblock();
    if (carried > 0) std::memmove(buffer.get(), rest, carried);
    if (ended) break;
  }
  if (skip.on) {
    h.skipped(skip.size, skip.last, skip.broken, skip.dash);
  } else if (carried > 0) {
    // The last split has lowered it already.
    h.token(buffer.get(), carried, brokeninside(buffer.get(), carried));
    h.endblock();
  }
  return {};
}

}  // namespace

bool canscan(scanner how) {
#ifdef TRELK_HAS_SSE2
  if (how == scanner::sse2) return true;
  if (how == scanner::avx2) return __builtin_cpu_supports("avx2");
#endif
  return how == scanner::plain;
}

scanner fastscanner() {
  static const scanner fastest = canscan(scanner::avx2)   ? scanner::avx2
                                 : canscan(scanner::sse2) ? scanner::sse2
                                                          : scanner::plain;
  return fastest;
}

#ifdef TRELK_HAS_SSE2
namespace {
[[gnu::target("avx2")]] void classify64avx2(unsigned char* p, std::uint64_t& separators,
                                            std::uint64_t& spaces, std::uint64_t& hyphens) {
  classifyavx2<true>(p, separators, spaces, hyphens);
}
}  // namespace

void classify64(scanner how, unsigned char* p, std::uint64_t& separators, std::uint64_t& spaces,
                std::uint64_t& hyphens) {
  if (how == scanner::avx2) {
    classify64avx2(p, separators, spaces, hyphens);
  } else {
    classifysse2<true>(p, separators, spaces, hyphens);
  }
}
#endif

namespace {

// The words of a scan: each token judged by the rules, the accepted ones
// handed to the sink in batches.
class wordjudge {
 public:
  explicit wordjudge(wordsink& sink) : sink_(sink) {}

  void token(const unsigned char* start, std::size_t size, bool broken) {
    ++tokens_;
    const std::size_t accepted =
        filter_.acceptsize(size, start[size - 1], broken, hyphensalone(start, size));
    // Written whether accepted or not, and kept by the count: as with the
    // trim, a branch here would be guessed wrong too often.
    batch_[inbatch_] = std::string_view(reinterpret_cast<const char*>(start), accepted);
    inbatch_ += accepted != 0 ? 1u : 0u;
    if (inbatch_ == batchsize) handover();
  }
  bool pendingdrop() const { return filter_.dropsnext(); }
  // A group of 64 bytes holds at most 13 tokens of four bytes or more.
  std::string_view* reserve() {
    if (inbatch_ > batchsize - 13) handover();
    return batch_ + inbatch_;
  }
  void commit(std::size_t words, std::int64_t tokens) {
    inbatch_ += words;
    tokens_ += tokens;
  }
  void skipped(std::size_t size, unsigned char last, bool broken, bool dash) {
    ++tokens_;
    // Counted if the rules accept it; no list takes it.
    if (filter_.acceptsize(size, last, broken, dash) > 0) sink_.takeunlisted();
  }
  void endblock() {
    handover();
    sink_.endblock();
  }
  std::int64_t tokens() const { return tokens_; }

 private:
  void handover() {
    if (inbatch_ > 0) sink_.take(batch_, inbatch_);
    inbatch_ = 0;
  }

  static constexpr std::size_t batchsize = 256;
  wordsink& sink_;
  tokenfilter filter_;
  // Counted here, not through a reference: the parts of a file are scanned
  // side by side, and counts that share a cache line would slow every word.
  std::int64_t tokens_ = 0;
  std::size_t inbatch_ = 0;
  std::string_view batch_[batchsize];
};

// Every token, unchanged, to `ontoken`.
class tokenlist {
 public:
  explicit tokenlist(const std::function<void(std::string_view)>& ontoken) : ontoken_(ontoken) {}
  void token(const unsigned char* start, std::size_t size, bool) {
    ++tokens_;
    ontoken_(std::string_view(reinterpret_cast<const char*>(start), size));
  }
  void skipped(std::size_t, unsigned char, bool, bool) {}
  void endblock() {}
  std::int64_t tokens() const { return tokens_; }

 private:
  const std::function<void(std::string_view)>& ontoken_;
  std::int64_t tokens_ = 0;
};

}  // namespace

scanned scansource(bytesource& in, bool atstart, wordsink& sink, scanner how) {
  wordjudge judge(sink);
  scanned result;
  result.failure = scanblocks<true, true, true>(in, atstart, how, judge);
  result.tokens = judge.tokens();
  return result;
}

scanned readtokens(bytesource& in, const std::function<void(std::string_view)>& ontoken,
                   scanner how) {
  tokenlist list(ontoken);
  scanned result;
  result.failure = scanblocks<false, false, false>(in, true, how, list);
  result.tokens = list.tokens();
  return result;
}
