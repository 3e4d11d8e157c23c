// The splitter built for each taker, its groups classified through the byte
// tables; the taker's calls are inlined into it.

#include "groupkinds-plain.h"
#include "wordjudge.h"
#include "wordsplit.h"

[[gnu::flatten]] unsigned char* splitplain(unsigned char* p, unsigned char* end, wordjudge& taker) {
  return splitgroups<plainkinds>(p, end, taker);
}

[[gnu::flatten]] unsigned char* splitplain(unsigned char* p, unsigned char* end, tokenlist& taker) {
  return splitgroups<plainkinds>(p, end, taker);
}
