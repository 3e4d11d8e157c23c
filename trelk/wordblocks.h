// The scanner's blocks: a source read into padded blocks, the byte-order
// mark, a token cut by a block's end carried over to the next, and the long
// tokens followed without their bytes; each block split with the
// instruction set chosen (instructionsets.h), for any taker (wordsplit.h).
#ifndef TRELK_WORDBLOCKS_H
#define TRELK_WORDBLOCKS_H

#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "bytesource.h"
#include "bytetables.h"
#include "instructionsets.h"
#include "scanplan.h"
#include "trelk.h"
#include "wordsplit.h"

// Reads `in` to its end in blocks and hands every token to `taker`, split
// with `how`; `endblock` is told after each block, before the bytes handed
// over move. A UTF-8 byte-order mark is skipped only when `atstart`. A token
// cut by a block's end has its bytes moved to the front, and the next block
// is read after them. For a taker that judges, a token too long for the
// buffer that no list can take (tokenfilter::neverkept) is followed to its
// end without its bytes and handed to `skipped`, so that a file of junk
// costs no more memory than a book.
// Returns the reason a read failed, or nothing when `in` was read to its end.
template <class Taker>
std::string scanblocks(bytesource& in, bool atstart, instructionset how, Taker& taker) {
  // Blocks small enough that the system's copy of one is still in the
  // core's own cache when the splitter reads it, beside the known table.
  std::size_t capacity = smallestblock;
  while (capacity < blockbytes && capacity < in.sizehint()) capacity *= 2;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[capacity + blockpadding]);
  std::size_t carried = 0;
  bool filled = false;
  bool skipping = false;
  tokenfacts skip;  // of the token followed so far, while skipping
  for (;;) {
    const bool longtoken = carried > capacity / 2;
    tokenfacts held;
    if (longtoken && Taker::judges) held = factsof(buffer.get(), carried);
    if (longtoken && Taker::judges && tokenfilter::neverkept(held)) {
      skip = held;
      skipping = true;
      carried = 0;
    } else if (longtoken || (filled && capacity < blockbytes)) {
      // A token as long as half the buffer, or a file that fills it: make
      // room for more.
      std::unique_ptr<unsigned char[]> bigger(new unsigned char[2 * capacity + blockpadding]);
      std::memcpy(bigger.get(), buffer.get(), carried);
      buffer = std::move(bigger);
      capacity *= 2;
    }
    assert(carried < capacity);
    const readcount read =
        in.read(reinterpret_cast<char*>(buffer.get() + carried), capacity - carried);
    const std::size_t got = read.bytes;
    assert(got <= capacity - carried);
    filled = got == capacity - carried;
    // The file was not read whole: its words are not complete either.
    if (!read.failure.empty()) return read.failure;
    // The end; but a start still waiting for its mark is split first.
    const bool ended = got == 0;
    if (ended && !(atstart && carried > 0)) break;
    unsigned char* p = buffer.get();
    unsigned char* const end = p + carried + got;
    // Separators, so that every token search ends there.
    std::memset(end, ' ', blockpadding);
    if (atstart) {
      // A source may hand the first bytes over one or two at a time: the
      // mark is looked for once three are here, or all there are.
      if (!ended && carried + got < 3) {
        carried += got;
        taker.endblock();
        continue;
      }
      atstart = false;
      if (carried + got >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    }
    if constexpr (Taker::judges) {
      if (skipping) {
        unsigned char* stop = p;
        while (kindtable[*stop] != separatorbyte) ++stop;  // the padding ends it
        if (stop > p) skip = joined(skip, factsof(p, static_cast<std::size_t>(stop - p)));
        if (stop == end) {  // it goes on in the next block
          taker.endblock();
          continue;
        }
        taker.skipped(skip);
        skipping = false;
        p = stop;
      }
    }
    const unsigned char* const rest =
        instructiontable::split(instructionsets{}, how.place, p, end, taker);
    assert(rest >= p && rest <= end);
    carried = static_cast<std::size_t>(end - rest);
    // What was handed over views this block, whose tail is about to move.
    taker.endblock();
    if (carried > 0) std::memmove(buffer.get(), rest, carried);
    if (ended) break;
  }
  if (skipping) {
    if constexpr (Taker::judges) taker.skipped(skip);
  } else if (carried > 0) {
    // The last split has lowered it already, where it lowers.
    taker.token(buffer.get(), factsof(buffer.get(), carried));
    taker.endblock();
  }
  return {};
}

#endif  // TRELK_WORDBLOCKS_H
