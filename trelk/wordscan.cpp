// The scanner's entry: the word path's judge over the blocks (wordblocks.h),
// and the instruction set chosen once.

#include "wordscan.h"

#include "instructionsets.h"
#include "wordblocks.h"
#include "wordjudge.h"

instructionset fastestset() {
  static const instructionset fastest = [] {
    instructionset best;
    for (std::size_t k = 0; k < instructionsets::count; ++k) {
      if (instructiontable::canrun(instructionsets{}, k)) best.place = k;
    }
    return best;
  }();
  return fastest;
}

scanned scansource(bytesource& in, bool atstart, wordsink& sink, instructionset how) {
  wordjudge judge(sink);
  scanned result;
  result.failure = scanblocks(in, atstart, how, judge);
  result.tokens = judge.tokens();
  return result;
}
