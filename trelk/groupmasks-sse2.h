// The kinds of a group's bytes with SSE2, sixteen bytes at a time: the byte
// ranges of kindtable and lowertable, which a test holds to the tables for
// every byte value in every place of a group.
#ifndef TRELK_GROUPMASKS_SSE2_H
#define TRELK_GROUPMASKS_SSE2_H

#include <cstddef>
#include <cstdint>

#include "groupkinds.h"
#include "trelk.h"
#include "wordsplit.h"

#ifdef TRELK_X86_SPLITTERS
#include <immintrin.h>

struct sse2kinds {
  static constexpr const char* name = "sse2";
  static constexpr bool built = true;
  static bool runs() { return true; }

  template <class Taker>
  [[gnu::flatten]] static unsigned char* split(unsigned char* p, unsigned char* end, Taker& taker) {
    return splitgroups<sse2kinds>(p, end, taker);
  }

  template <bool lower>
  [[gnu::always_inline]] static inline groupkinds classify(unsigned char* p) {
    groupkinds kinds = {0, 0, 0};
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
      kinds.hyphens |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(hyphen))), i);
      if (lower) {
        v = _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
        _mm_storeu_si128(at, v);
      }
      kinds.separators |= bits(separator, i);
      kinds.spaces |= bits(space, i);
    }
    return kinds;
  }
};
#else
struct sse2kinds {
  static constexpr const char* name = "sse2";
  static constexpr bool built = false;
};
#endif

#endif  // TRELK_GROUPMASKS_SSE2_H
