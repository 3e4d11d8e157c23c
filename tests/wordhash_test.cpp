// The store's keyed word hash.

#include "wordhash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// How many of `hashes`, cut to 14 bits by `bitsof`, share those bits with
// another: for words at random, about a sixteenth of the family's size in
// slots leaves a few such; a family crowded into a few slots leaves nearly
// all.
template <class Bits>
std::size_t sharing(const std::vector<std::uint64_t>& hashes, Bits bitsof) {
  std::vector<std::uint64_t> cut;
  for (const std::uint64_t h : hashes) cut.push_back(bitsof(h));
  std::sort(cut.begin(), cut.end());
  std::size_t shared = 0;
  for (std::size_t i = 0; i < cut.size(); ++i) {
    shared += (i > 0 && cut[i - 1] == cut[i]) || (i + 1 < cut.size() && cut[i + 1] == cut[i]);
  }
  return shared;
}

// Words alike but for one or two of their bytes, of any length over a few
// loads, spread under any key over both ends of the hash: its low bits (a
// word set's slot) and its top bits (the store's partition). A hash whose
// change in a byte reached only some bits would crowd such a family.
TEST(Wordhash, SpreadsWordsAlikeButForOneOrTwoBytes) {
  std::mt19937_64 rng(37);
  for (int k = 0; k < 3; ++k) {
    const std::uint64_t key[3] = {rng(), rng(), rng()};
    for (std::size_t n = 1; n <= 20; ++n) {
      for (std::size_t p = 0; p < n; ++p) {
        for (std::size_t q = p; q < n; ++q) {
          SCOPED_TRACE("key " + std::to_string(k) + ", " + std::to_string(n) + " bytes, bytes " +
                       std::to_string(p) + " and " + std::to_string(q));
          std::string word = std::string("kwrtbnlhsvdmgpxzqyfj").substr(0, n);
          std::vector<std::uint64_t> hashes;
          for (int i = 0; i < (p == q ? 256 : 32 * 32); ++i) {
            if (p == q) {
              word[p] = static_cast<char>(i);
            } else {
              word[p] = static_cast<char>(0x80 + i % 32);
              word[q] = static_cast<char>(0x80 + i / 32);
            }
            hashes.push_back(wordhash::hashword(word, key));
          }
          EXPECT_LE(sharing(hashes, [](std::uint64_t h) { return h & 16383; }) * 5, hashes.size());
          EXPECT_LE(sharing(hashes, [](std::uint64_t h) { return h >> 50; }) * 5, hashes.size());
        }
      }
    }
  }
}

}  // namespace
