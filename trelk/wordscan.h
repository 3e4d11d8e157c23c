// The scanner: splits the bytes of a file into tokens, lowers them where they
// lie, and passes each through the word rules, in one pass over large blocks.
#ifndef TRELK_WORDSCAN_H
#define TRELK_WORDSCAN_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bytesource.h"
#include "groupkinds.h"
#include "wordsink.h"

// The ways of splitting a block, 64 bytes at a time: with SSE2 or, where the
// processor has it, AVX2, or through the byte tables. All give the same
// tokens; the program uses the fastest that runs here.
enum class scanner { plain, sse2, avx2 };

// True when `how` is built in and this processor can run it.
bool canscan(scanner how);

// The fastest scanner that runs here, chosen once.
scanner fastscanner();

// The scanner every scan uses: fastscanner, unless usescanner chose another.
scanner activescanner();

// Makes every later scan use `how`, which canscan allows: tests run each
// scanner through the whole program this way. Set it while no scan runs.
void usescanner(scanner how);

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

// Passes the bytes of `in` through acceptance (trelk.h), handing the
// accepted words to `sink` in batches, and telling it the end of each block.
// A UTF-8 byte-order mark is skipped only when `atstart`.
scanned scansource(bytesource& in, bool atstart, wordsink& sink);

// Splits `in` into tokens, as scansource does, and hands each to `ontoken`
// unchanged, in order. A token is a maximal run of bytes other than space,
// tab, LF, VT, FF and CR; NUL and the bytes of 128 and above belong to tokens.
// A UTF-8 byte-order mark at the very start is skipped, so it never sticks to
// the first word.
scanned readtokens(bytesource& in, const std::function<void(std::string_view)>& ontoken);

#endif  // TRELK_WORDSCAN_H
