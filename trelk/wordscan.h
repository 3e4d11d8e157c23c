// The scanner: splits the bytes of a file into tokens, lowers them where they
// lie, and passes each through the word rules, in one pass over large blocks.
#ifndef TRELK_WORDSCAN_H
#define TRELK_WORDSCAN_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "bytesource.h"
#include "wordsink.h"

// An instruction set the splitter is built for, by its place in the table
// of instructionsets.h. All give the same tokens; a scan is told which to
// use, the program the fastest that runs here.
struct instructionset {
  std::size_t place = 0;
};
inline bool operator==(instructionset a, instructionset b) { return a.place == b.place; }

// The fastest instruction set that runs here, chosen once.
instructionset fastestset();

// The bytes of a full block: a source reads into blocks of this size, a
// smaller source (or one that cannot tell its size) into smaller ones first,
// of smallestblock bytes at least, each read that fills one doubling it.
constexpr std::size_t blockbytes = std::size_t{1} << 18;
constexpr std::size_t smallestblock = std::size_t{1} << 16;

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
