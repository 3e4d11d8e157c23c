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
#include <emmintrin.h>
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
// every token search ends there. SSE2 reads whole groups of 64.
constexpr std::size_t blockpadding = 64;

// Finds the tokens of [p, end), lowering them in place when `lower`, and
// hands each to `ontoken(start, size, broken)`. Returns the start of a token
// that runs up to `end` (it may go on in the next block), or `end`.
template <bool lower, class Ontoken>
unsigned char* splitplain(unsigned char* p, unsigned char* const end, Ontoken&& ontoken) {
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
    ontoken(start, size, spaces > (kindtable[p[-1]] == spacebyte ? 1u : 0u));
  }
}

#ifdef TRELK_HAS_SSE2
// The byte ranges of kindtable and lowertable, sixteen bytes at a time; a
// test holds them to the tables for every byte value.
template <bool lower>
[[gnu::always_inline]] inline void classify(unsigned char* p, std::uint64_t& separators,
                                            std::uint64_t& spaces) {
  separators = 0;
  spaces = 0;
  const auto within = [](__m128i v, char low, char count) {
    // v - low, as unsigned bytes, at most count - 1.
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(static_cast<char>(count - 1))), t);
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
    if (lower) {
      v = _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
      _mm_storeu_si128(at, v);
    }
    separators |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(separator)))
                  << (16 * i);
    spaces |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(space)))
              << (16 * i);
  }
}

// As splitplain, 64 bytes at a time.
template <bool lower, class Ontoken>
unsigned char* splitsse2(unsigned char* p, unsigned char* const end, Ontoken&& ontoken) {
  unsigned char* start = nullptr;  // of a token that goes on past a group
  for (unsigned char* q = p; q < end; q += 64) {
    std::uint64_t separators, spaces;
    classify<lower>(q, separators, spaces);
    unsigned pos = 0;
    if (start != nullptr) {
      if (separators == 0) continue;
      pos = static_cast<unsigned>(__builtin_ctzll(separators));
      if (q + pos >= end) return start;
      const auto size = static_cast<std::size_t>(q + pos - start);
      ontoken(start, size, brokeninside(start, size));
      start = nullptr;
    }
    for (;;) {
      const std::uint64_t words = ~separators & (~std::uint64_t{0} << pos);
      if (words == 0) break;
      const auto first = static_cast<unsigned>(__builtin_ctzll(words));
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
      ontoken(q + first, stop - first, (spaces & inside) != 0);
      pos = stop;
    }
  }
  return start != nullptr ? start : end;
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

// Reads `in` to its end in large blocks and hands every token
// to `ontoken(start, size, broken)`, split by `how` and lowered when `lower`.
// A token cut by a block's end has its bytes moved to the front, and the
// next block is read after them. When `skiplong`, a token too long for the
// buffer that can never be listed is followed to its end without its bytes
// and handed to `onskipped(size, last, broken, dash)`. `endblock` is told
// after each block, before the bytes handed over move.
// Returns the reason a read failed, or nothing when `in` was read to its end.
template <bool lower, bool skiplong, class Ontoken, class Onskipped, class Endblock>
std::string scanblocks(bytesource& in, bool atstart, scanner how, Ontoken&& ontoken,
                       Onskipped&& onskipped, Endblock&& endblock) {
  // Blocks of a megabyte; a source that is smaller, or cannot tell its size,
  // gets a smaller buffer first (64 KiB at least), and a read that fills
  // the buffer doubles it, up to a block.
  constexpr std::size_t smallestblock = std::size_t{1} << 16;
  constexpr std::size_t blocksize = std::size_t{1} << 20;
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
        endblock();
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
        endblock();
        continue;
      }
      onskipped(skip.size, skip.last, skip.broken, skip.dash);
      skip.on = false;
      p = stop;
    }
    const unsigned char* rest = end;
#ifdef TRELK_HAS_SSE2
    if (how == scanner::sse2) rest = splitsse2<lower>(p, end, ontoken);
#endif
    if (how == scanner::plain) rest = splitplain<lower>(p, end, ontoken);
    carried = static_cast<std::size_t>(end - rest);
    // What was handed over views this block, whose tail is about to move.
    endblock();
    if (carried > 0) std::memmove(buffer.get(), rest, carried);
    if (ended) break;
  }
  if (skip.on) {
    onskipped(skip.size, skip.last, skip.broken, skip.dash);
  } else if (carried > 0) {
    // The last split has lowered it already.
    ontoken(buffer.get(), carried, brokeninside(buffer.get(), carried));
    endblock();
  }
  return {};
}

}  // namespace

#ifdef TRELK_HAS_SSE2
void classify64(unsigned char* p, std::uint64_t& separators, std::uint64_t& spaces) {
  classify<true>(p, separators, spaces);
}
#endif

scanned scansource(bytesource& in, bool atstart, wordsink& sink, scanner how) {
  tokenfilter filter;
  scanned result;
  // Counted here, not through a reference: the parts of a file are scanned
  // side by side, and counts that share a cache line would slow every word.
  std::int64_t tokens = 0;
  constexpr std::size_t batchsize = 256;
  std::string_view batch[batchsize];
  std::size_t inbatch = 0;
  const auto handover = [&] {
    if (inbatch > 0) sink.take(batch, inbatch);
    inbatch = 0;
  };
  result.failure = scanblocks<true, true>(
      in, atstart, how,
      [&](const unsigned char* start, std::size_t size, bool broken) {
        ++tokens;
        const std::size_t accepted =
            filter.acceptsize(size, start[size - 1], broken, hyphensalone(start, size));
        if (accepted == 0) return;
        batch[inbatch++] = std::string_view(reinterpret_cast<const char*>(start), accepted);
        if (inbatch == batchsize) handover();
      },
      [&](std::size_t size, unsigned char last, bool broken, bool dash) {
        ++tokens;
        // Counted if the rules accept it; no list takes it.
        if (filter.acceptsize(size, last, broken, dash) > 0) sink.takeunlisted();
      },
      [&] {
        handover();
        sink.endblock();
      });
  result.tokens = tokens;
  return result;
}

scanned readtokens(bytesource& in, const std::function<void(std::string_view)>& ontoken,
                   scanner how) {
  scanned result;
  std::int64_t& tokens = result.tokens;
  result.failure = scanblocks<false, false>(
      in, true, how,
      [&](const unsigned char* start, std::size_t size, bool) {
        ++tokens;
        ontoken(std::string_view(reinterpret_cast<const char*>(start), size));
      },
      [](std::size_t, unsigned char, bool, bool) {}, [] {});
  return result;
}
