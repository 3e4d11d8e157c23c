// What a classification makes of a group of 64 bytes: the masks the
// splitter (wordsplit.h) works from, whatever instruction set made them
// (groupmasks-*.h).
#ifndef TRELK_GROUPKINDS_H
#define TRELK_GROUPKINDS_H

#include <cstdint>

#if defined(__SSE2__) && defined(__GNUC__)
// The x86 instruction sets are built: the SSE2 and AVX2 classifications and
// the splitters over them (AVX2 with GCC's target attributes, run only on a
// processor that has it), and the UTF-16 decoder's SSE2 and AVX2 steps.
// Stated here alone.
#define TRELK_X86_SPLITTERS 1
#endif

// The kinds of the bytes of a group of 64: bit k of `separators` is set
// where byte k is a separator, of `spaces` where cleaning turns it into a
// space (kindtable), and of `hyphens` where it is a hyphen. A classification
// that lowers also lowers each byte as lowertable does, in place.
struct groupkinds {
  std::uint64_t separators, spaces, hyphens;
};

#endif  // TRELK_GROUPKINDS_H
