// The scanner: splits the bytes of a file into tokens, lowers them where they
// lie, and passes each through the word rules, in one pass over large blocks.
#ifndef TRELK_WORDSCAN_H
#define TRELK_WORDSCAN_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "bytesource.h"
#include "scanplan.h"
#include "wordsink.h"

// The fastest instruction set that runs here, chosen once.
instructionset fastestset();

// What a scan gave: the number of tokens, and, when `failure` is not empty,
// the reason a read failed (the scan stopped there).
struct scanned {
  std::int64_t tokens = 0;
  std::string failure;
};

// Passes the bytes of `in` through acceptance (trelk.h), split with `how`
// (one that runs here), handing the accepted words to `sink` in batches,
// and telling it the end of each block. A UTF-8 byte-order mark is skipped
// only when `atstart`.
scanned scansource(bytesource& in, bool atstart, wordsink& sink, instructionset how);

#endif  // TRELK_WORDSCAN_H
