// The instruction sets the splitter is built for, listed once: the choice
// at run time (wordscan.cpp), the UTF-16 decoder's AVX2 step (utf16.cpp),
// the build and the tests all read this table.
// Adding one is a file of masks (groupmasks-*.h: its name, whether this
// build has it, whether this processor runs it, its classify and split) and
// a line here.
#ifndef TRELK_INSTRUCTIONSETS_H
#define TRELK_INSTRUCTIONSETS_H

#include <cstddef>
#include <cstdlib>

#include "groupmasks-avx2.h"
#include "groupmasks-plain.h"
#include "groupmasks-sse2.h"

template <class... Sets>
struct setlist {
  static constexpr std::size_t count = sizeof...(Sets);
};

// Slowest first: a scan uses the last that runs here. The plain one, first,
// runs everywhere.
using instructionsets = setlist<plainkinds,  //
                                sse2kinds,   //
                                avx2kinds>;

namespace instructiontable {

template <class... Sets>
const char* nameof(setlist<Sets...>, std::size_t place) {
  const char* const names[] = {Sets::name...};
  return place < sizeof...(Sets) ? names[place] : "none";
}

template <class Set>
bool canrun() {
  if constexpr (Set::built) {
    return Set::runs();
  } else {
    return false;
  }
}

template <class... Sets>
bool canrun(setlist<Sets...>, std::size_t place) {
  const bool can[] = {canrun<Sets>()...};
  return place < sizeof...(Sets) && can[place];
}

template <class Set, class Taker>
unsigned char* split(unsigned char* p, unsigned char* end, Taker& taker) {
  if constexpr (Set::built) {
    return Set::split(p, end, taker);
  } else {
    std::abort();  // canrun said no
  }
}

// Splits [p, end) with the set at `place`, handing the tokens to `taker`.
template <class Taker, class... Sets>
unsigned char* split(setlist<Sets...>, std::size_t place, unsigned char* p, unsigned char* end,
                     Taker& taker) {
  using splitter = unsigned char* (*)(unsigned char*, unsigned char*, Taker&);
  static constexpr splitter splitters[] = {&split<Sets, Taker>...};
  return splitters[place](p, end, taker);
}

}  // namespace instructiontable

#endif  // TRELK_INSTRUCTIONSETS_H
