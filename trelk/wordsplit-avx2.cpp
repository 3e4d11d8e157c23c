// The splitter built for each taker, its groups classified with AVX2. GCC
// inlines AVX2 code only into a function built for AVX2, so each is one,
// with the classification, the splitter and the taker's calls inlined.

#include "groupkinds.h"

#ifdef TRELK_X86_SPLITTERS
#include "groupkinds-avx2.h"
#include "wordjudge.h"
#include "wordsplit.h"

[[gnu::target("avx2"), gnu::flatten]] unsigned char* splitavx2(unsigned char* p, unsigned char* end,
                                                               wordjudge& taker) {
  return splitgroups<avx2kinds>(p, end, taker);
}

[[gnu::target("avx2"), gnu::flatten]] unsigned char* splitavx2(unsigned char* p, unsigned char* end,
                                                               tokenlist& taker) {
  return splitgroups<avx2kinds>(p, end, taker);
}
#endif
