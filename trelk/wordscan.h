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
#include "wordsink.h"

// The ways of splitting a block: 64 bytes at a time with SSE2 or, where the
// processor has it, AVX2, or byte by byte through the byte tables. All give
// the same tokens; the program uses the fastest that runs here.
enum class scanner { plain, sse2, avx2 };
#if defined(__SSE2__) && defined(__GNUC__)
// AVX2 is built beside it (GCC's target attributes), and run only on a
// processor that has it.
#define TRELK_HAS_SSE2 1
#endif

// True when `how` is built in and this processor can run it; a scan asks
// for no other.
bool canscan(scanner how);

// The fastest scanner that runs here, chosen once.
scanner fastscanner();

// What a scan gave: the number of tokens, and, when `failure` is not empty,
// the reason a read failed (the scan stopped there).
struct scanned {
  std::int64_t tokens = 0;
  std::string failure;
};

// Passes the bytes of `in` through acceptance (tokenfilter::acceptsize),
// handing the accepted words to `sink` in batches, and telling it the end
// of each block. A UTF-8 byte-order mark is skipped only when `atstart`.
// The program splits with the fast scanner; tests and benchmarks may choose.
scanned scansource(bytesource& in, bool atstart, wordsink& sink, scanner how = fastscanner());

// Splits `in` into tokens, as scansource does, and hands each to `ontoken`
// unchanged, in order. A token is a maximal run of bytes other than space,
// tab, LF, VT, FF and CR; NUL and the bytes of 128 and above belong to tokens.
// A UTF-8 byte-order mark at the very start is skipped, so it never sticks to
// the first word.
scanned readtokens(bytesource& in, const std::function<void(std::string_view)>& ontoken,
                   scanner how = fastscanner());

#ifdef TRELK_HAS_SSE2
// In the 64 bytes at `p`, lowers each as lowertable does, in place, and sets
// bit k of `separators` where byte k is a separator, of `spaces` where
// cleaning would turn it into a space (kindtable), and of `hyphens` where it
// is '-'; with the vector steps of `how` (sse2, or avx2 if canscan allows).
void classify64(scanner how, unsigned char* p, std::uint64_t& separators, std::uint64_t& spaces,
                std::uint64_t& hyphens);
#endif

#endif  // TRELK_WORDSCAN_H
