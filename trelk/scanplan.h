// What a scan is told and the blocks it reads: the instruction set it
// splits with, and the sizes of its blocks. Apart from the scanner's
// interface (wordscan.h), so that the block reader (wordblocks.h) and the
// scanner's callers share them without including each other.
#ifndef TRELK_SCANPLAN_H
#define TRELK_SCANPLAN_H

#include <cstddef>

// An instruction set the splitter is built for, by its place in the table
// of instructionsets.h. All give the same tokens; a scan is told which to
// use, the program the fastest that runs here.
struct instructionset {
  std::size_t place = 0;
};
inline bool operator==(instructionset a, instructionset b) { return a.place == b.place; }

// The bytes of a full block: a source reads into blocks of this size, a
// smaller source (or one that cannot tell its size) into smaller ones first,
// of smallestblock bytes at least, each read that fills one doubling it.
constexpr std::size_t blockbytes = std::size_t{1} << 18;
constexpr std::size_t smallestblock = std::size_t{1} << 16;

#endif  // TRELK_SCANPLAN_H
