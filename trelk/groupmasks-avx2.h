// The kinds of a group's bytes with AVX2, 32 bytes at a time: the same byte
// ranges as groupmasks-sse2.h. Only a function built for AVX2 may call
// classify (the vectors never leave it), and only where the processor has
// AVX2.
#ifndef TRELK_GROUPMASKS_AVX2_H
#define TRELK_GROUPMASKS_AVX2_H

#include <cstddef>
#include <cstdint>

#include "groupkinds.h"
#include "trelk.h"
#include "wordsplit.h"

#ifdef TRELK_X86_SPLITTERS
#include <immintrin.h>

struct avx2kinds {
  static constexpr const char* name = "avx2";
  static constexpr bool built = true;
  static bool runs() { return __builtin_cpu_supports("avx2"); }

  // GCC inlines AVX2 code only into a function built for AVX2: this one,
  // with the classification, the splitter and the taker's calls inlined.
  template <class Taker>
  [[gnu::target("avx2"), gnu::flatten]] static unsigned char* split(unsigned char* p,
                                                                    unsigned char* end,
                                                                    Taker& taker) {
    return splitgroups<avx2kinds>(p, end, taker);
  }

  [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i within(__m256i v, char low,
                                                                           char count) {
    // v - low, as unsigned bytes, at most count - 1.
    const __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8(low));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(static_cast<char>(count - 1))), t);
  }

  [[gnu::target("avx2"), gnu::always_inline]] static inline std::uint64_t bits(__m256i m,
                                                                               std::size_t i) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(m))) << (32 * i);
  }

  // Not always_inline: the splitter that calls it is built for AVX2 only
  // once inlined into split, which inlines all it calls (flatten).
  template <bool lower>
  [[gnu::target("avx2")]] static inline groupkinds classify(unsigned char* p) {
    groupkinds kinds = {0, 0, 0};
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
      kinds.hyphens |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(hyphen))), i);
      if (lower) {
        v = _mm256_add_epi8(v, _mm256_and_si256(upper, _mm256_set1_epi8(0x20)));
        _mm256_storeu_si256(at, v);
      }
      kinds.separators |= bits(separator, i);
      kinds.spaces |= bits(space, i);
    }
    return kinds;
  }
};
#else
struct avx2kinds {
  static constexpr const char* name = "avx2";
  static constexpr bool built = false;
};
#endif

#endif  // TRELK_GROUPMASKS_AVX2_H
