// The word rules: cleaning a token and accepting it. The scanner calls
// tokenfilter::acceptsize for the tokens of a file that the group rules
// (trelk.h) do not settle; what each byte is, and how it is cleaned, comes
// from the byte tables (bytetables.h), which the scanner's masks are held to.

#include <cstring>

#include "bytetables.h"
#include "trelk.h"

void wordchanger::changeword(char* word, std::int64_t wordsize) const {
  for (std::int64_t i = 0; i < wordsize; ++i) {
    word[i] = static_cast<char>(changetable[static_cast<unsigned char>(word[i])]);
  }
}

bool wordchanger::testword(const char* word, std::int64_t wordsize) const {
  const bool brokenword =
      wordsize > 0 && std::memchr(word, ' ', static_cast<std::size_t>(wordsize)) != nullptr;
  return brokenword;
}

std::size_t tokenfilter::acceptsize(const tokenfacts& t) {
  if (dropnext_) {
    dropnext_ = false;
    return 0;
  }
  if (t.endsinhyphen && !t.dash) {
    dropnext_ = true;
    return 0;
  }
  return settledsize(t);
}
