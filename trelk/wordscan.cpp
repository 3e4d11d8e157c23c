// The scanner's blocks: a source read into padded blocks, the byte-order
// mark, a token cut by a block's end carried over to the next, and the long
// tokens followed without their bytes; each block split by the scanner
// chosen (wordsplit.h), and the scanner chosen once.

#include "wordscan.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <memory>
#include <type_traits>

#include "bytetables.h"
#include "trelk.h"
#include "wordjudge.h"
#include "wordsplit.h"

namespace {

// What the rules still ask of a long token that can never be listed: one
// with a byte inside that cleaning turns into a space (it is no word), one
// longer than longesttoken (no word either), or one that begins with a byte
// that no list takes (it counts as found). Its bytes are not kept, so a file
// of junk costs no more memory than a book.
struct skippedtoken {
  bool on = false;
  std::size_t size = 0;
  unsigned char last = 0;  // the hyphen rule and the trim look at it
  bool broken = false;     // a would-be space before `last`
  bool dash = false;       // hyphens alone so far
};

// Splits [p, end) with `how`, handing the tokens to `taker`.
template <class Taker>
unsigned char* split(scanner how, unsigned char* p, unsigned char* end, Taker& taker) {
#ifdef TRELK_X86_SPLITTERS
  if (how == scanner::avx2) return splitavx2(p, end, taker);
  if (how == scanner::sse2) return splitsse2(p, end, taker);
#endif
  assert(how == scanner::plain);
  return splitplain(p, end, taker);
}

// Reads `in` to its end in blocks and hands every token to `taker`, split by
// `how`. A token cut by a block's end has its bytes moved to the front, and
// the next block is read after them. For a wordtaker, a token too long for
// the buffer that can never be listed is followed to its end without its
// bytes and handed to `skipped`. `endblock` is told after each block, before
// the bytes handed over move.
// Returns the reason a read failed, or nothing when `in` was read to its end.
template <class Taker>
std::string scanblocks(bytesource& in, bool atstart, scanner how, Taker& taker) {
  constexpr bool judging = std::is_base_of_v<wordtaker, Taker>;
  // Blocks small enough that the system's copy of one is still in the
  // core's own cache when the splitter reads it, beside the known table.
  std::size_t capacity = smallestblock;
  while (capacity < blockbytes && capacity < in.sizehint()) capacity *= 2;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[capacity + blockpadding]);
  std::size_t carried = 0;
  bool filled = false;
  skippedtoken skip;
  for (;;) {
    const bool longtoken = carried > capacity / 2;
    if (longtoken && judging &&
        (neverlisted(buffer[0]) || carried > longesttoken || brokeninside(buffer.get(), carried))) {
      skip = {true, carried, buffer[carried - 1], brokeninside(buffer.get(), carried),
              hyphensalone(buffer.get(), carried)};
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
    if constexpr (judging) {
      if (skip.on) {
        unsigned char* stop = p;
        while (kindtable[*stop] != separatorbyte) ++stop;  // the padding ends it
        if (stop > p) {
          const auto size = static_cast<std::size_t>(stop - p);
          skip.broken = skip.broken || kindtable[skip.last] == spacebyte || brokeninside(p, size);
          skip.dash = skip.dash && hyphensalone(p, size);
          skip.last = stop[-1];
          skip.size += size;
        }
        if (stop == end) {  // it goes on in the next block
          taker.endblock();
          continue;
        }
        taker.skipped(skip.size, skip.last, skip.broken, skip.dash);
        skip.on = false;
        p = stop;
      }
    }
    const unsigned char* const rest = split(how, p, end, taker);
    assert(rest >= p && rest <= end);
    carried = static_cast<std::size_t>(end - rest);
    // What was handed over views this block, whose tail is about to move.
    taker.endblock();
    if (carried > 0) std::memmove(buffer.get(), rest, carried);
    if (ended) break;
  }
  if (skip.on) {
    if constexpr (judging) taker.skipped(skip.size, skip.last, skip.broken, skip.dash);
  } else if (carried > 0) {
    // The last split has lowered it already, where it lowers.
    taker.token(buffer.get(), carried, brokeninside(buffer.get(), carried));
    taker.endblock();
  }
  return {};
}

std::atomic<int> chosen{-1};  // a scanner that usescanner chose, or -1

}  // namespace

bool canscan(scanner how) {
#ifdef TRELK_X86_SPLITTERS
  if (how == scanner::sse2) return true;
  if (how == scanner::avx2) return __builtin_cpu_supports("avx2");
#endif
  return how == scanner::plain;
}

scanner fastscanner() {
  static const scanner fastest = canscan(scanner::avx2)   ? scanner::avx2
                                 : canscan(scanner::sse2) ? scanner::sse2
                                                          : scanner::plain;
  return fastest;
}

scanner activescanner() {
  const int how = chosen.load(std::memory_order_relaxed);
  return how < 0 ? fastscanner() : static_cast<scanner>(how);
}

void usescanner(scanner how) {
  assert(canscan(how));
  chosen.store(static_cast<int>(how), std::memory_order_relaxed);
}

scanned scansource(bytesource& in, bool atstart, wordsink& sink) {
  wordjudge judge(sink);
  scanned result;
  result.failure = scanblocks(in, atstart, activescanner(), judge);
  result.tokens = judge.tokens();
  return result;
}

scanned readtokens(bytesource& in, const std::function<void(std::string_view)>& ontoken) {
  tokenlist list(ontoken);
  scanned result;
  result.failure = scanblocks(in, true, activescanner(), list);
  result.tokens = list.tokens();
  return result;
}
