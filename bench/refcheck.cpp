// Checks a wordlist.txt against the plain model of the word rules that the
// tests use (tests/plainmodel.h), on a corpus of any size.
//
//   refcheck CORPUS WORDLIST
//
// The model wants a whole file in memory and keeps every token, which a
// gigabyte does not allow; so the corpus is fed to it in parts cut where no
// rule reaches across, as the program cuts a big file (cutplace in
// wordfiles.h): at a separator after a token that does not end in '-' (only
// a token ending in '-' can reach into the next one), here the first in the
// last stretch of what has been read. A part starts with that separator, so
// it never starts with a byte-order mark either. The parts' word sets are
// joined, their counts added.
//
// Prints the accepted and distinct counts; exits 1 when the list differs.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "plainmodel.h"
#include "wordfiles.h"

namespace {

// A place near the end of `text` where a part may end, or 0: the first cut
// in the last 64 KiB, or in a stretch twice as long, and so on.
std::size_t cutnearend(const std::string& text) {
  for (std::size_t stretch = std::size_t{1} << 16;; stretch *= 2) {
    const std::size_t from = text.size() > stretch ? text.size() - stretch : 0;
    const std::size_t k = cutplace(text.data() + from, text.size() - from);
    if (k > 0) return from + k;
    if (from == 0) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: refcheck CORPUS WORDLIST\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "refcheck: cannot read " << argv[1] << "\n";
    return 2;
  }
  std::vector<std::string> distinct;  // sorted
  std::int64_t found = 0;
  std::string part;
  std::string block(std::size_t{64} << 20, '\0');
  bool first = true;
  for (;;) {
    in.read(&block[0], static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    part.append(block, 0, got);
    const bool end = got == 0;
    const std::size_t cut = end ? part.size() : cutnearend(part);
    if (cut > 0 || end) {
      std::string rest = part.substr(cut);
      part.resize(cut);
      // Only the corpus's own start may carry a byte-order mark.
      if (!first && part.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        std::cerr << "refcheck: a part starts with a byte-order mark\n";
        return 2;
      }
      plainresult result = plainwordlist({part});
      found += result.found;
      std::vector<std::string> joined;
      joined.reserve(distinct.size() + result.words.size());
      std::set_union(std::make_move_iterator(distinct.begin()),
                     std::make_move_iterator(distinct.end()),
                     std::make_move_iterator(result.words.begin()),
                     std::make_move_iterator(result.words.end()), std::back_inserter(joined));
      distinct = std::move(joined);
      part = std::move(rest);
      first = false;
    }
    if (end) break;
  }

  std::string expected;
  for (const std::string& word : distinct) {
    expected += word;
    expected += '\n';
  }
  std::ifstream list(argv[2], std::ios::binary);
  const std::string actual(std::istreambuf_iterator<char>(list), {});
  std::cout << "found " << found << " distinct " << distinct.size() << "\n";
  if (actual != expected) {
    std::size_t k = 0;
    while (k < actual.size() && k < expected.size() && actual[k] == expected[k]) ++k;
    std::cerr << "refcheck: " << argv[2] << " differs from the plain model at byte " << k << " ("
              << actual.size() << " bytes, expected " << expected.size() << ")\n";
    return 1;
  }
  return 0;
}
