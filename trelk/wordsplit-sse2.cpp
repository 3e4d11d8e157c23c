// The splitter built for each taker, its groups classified with SSE2; the
// taker's calls are inlined into it.

#include "groupkinds.h"

#ifdef TRELK_X86_SPLITTERS
#include "groupkinds-sse2.h"
#include "wordjudge.h"
#include "wordsplit.h"

[[gnu::flatten]] unsigned char* splitsse2(unsigned char* p, unsigned char* end, wordjudge& taker) {
  return splitgroups<sse2kinds>(p, end, taker);
}

[[gnu::flatten]] unsigned char* splitsse2(unsigned char* p, unsigned char* end, tokenlist& taker) {
  return splitgroups<sse2kinds>(p, end, taker);
}
#endif
