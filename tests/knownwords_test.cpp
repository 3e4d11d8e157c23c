// The known table: which words it knows, and how its slots are chosen.

#include "knownwords.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "wordfamilies.h"

namespace {

// True when `word` is known to `known`, which is shown it if not.
bool knows(knownwords& known, const std::string& word) {
  const std::string_view view = word;
  bool unknown = false;
  known.sift(&view, 1, [&](std::string_view) { unknown = true; });
  return !unknown;
}

// A table grown to its full size (and emptied as it grows): shown as many
// words as that takes, all too short to be known.
void grow(knownwords& known) {
  const std::vector<std::string_view> filler(std::size_t{1} << 16, "ab");
  known.sift(filler.data(), filler.size(), [](std::string_view) {});
}

// How many of `family` the grown table `known` does not know when it is
// shown them a second time, in the same order: the words that share a slot
// with a later one. Words spread at random over the slots leave a few such;
// words crowded into a few slots leave nearly all.
std::size_t unknownagain(knownwords& known, const std::vector<std::string>& family) {
  const std::vector<std::string_view> views(family.begin(), family.end());
  known.sift(views.data(), views.size(), [](std::string_view) {});
  std::size_t unknown = 0;
  known.sift(views.data(), views.size(), [&](std::string_view) { ++unknown; });
  return unknown;
}

// A sink leaves out the words its known table knows, so the table must
// never know a word that it was not shown: that word would be lost. Words
// whose loads overlap alike (eight a's and nine), of every length around the
// ones it keeps, and enough of them from two letters to crowd its slots.
TEST(Knownwords, KnowsOnlyWordsItWasShown) {
  knownwords known(7);
  std::set<std::string> shown;
  const auto check = [&](const std::string& word) {
    const bool was = shown.count(word) > 0;
    if (knows(known, word)) {
      ASSERT_TRUE(was) << word;
    } else {
      shown.insert(word);
    }
  };
  for (std::size_t n = 1; n <= 20; ++n) {
    SCOPED_TRACE(n);
    const std::string word(n, 'a');
    check(word);
    // Shown just now: known at the sizes the table keeps only.
    EXPECT_EQ(n >= knownwords::shortestknown && n <= knownwords::longestknown, knows(known, word));
  }
  for (std::size_t n = 1; n <= 20; ++n) check(std::string(n, 'a'));
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> size(1, 18), letter(0, 1);
  for (int k = 0; k < 300000; ++k) {
    std::string word(size(rng), 'a');
    for (char& c : word) c = letter(rng) == 0 ? 'a' : 'b';
    check(word);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Which words share a slot follows the run's seed: words found to push one
// another out under one seed are kept side by side under another, shown
// the same words in the same order (both tables grown to full size first,
// so that neither forgets a word by growing), so a file written to crowd
// one slot crowds none in another run.
TEST(Knownwords, SharesSlotsAsTheSeedSays) {
  if (!knownwords::knowsany) GTEST_SKIP() << "no word is short enough for the table";
  knownwords first(1);
  grow(first);
  // Words of the sizes the table knows, whatever the rules' shortest word.
  const auto known = [](std::string word) {
    if (word.size() < knownwords::shortestknown) {
      word.insert(1, knownwords::shortestknown - word.size(), 'x');
    }
    return word;
  };
  const std::string word = known("alpha");
  std::vector<std::string> shown;
  std::string rival;
  for (int k = 0; k < 1000000 && rival.empty(); ++k) {
    const std::string other = known("w" + std::to_string(k));
    knows(first, word);
    knows(first, other);
    shown.push_back(other);
    if (!knows(first, word)) rival = other;
  }
  ASSERT_FALSE(rival.empty());
  knownwords second(2);
  grow(second);
  for (std::size_t k = 0; k + 1 < shown.size(); ++k) {
    knows(second, word);
    knows(second, shown[k]);
    knows(second, word);
  }
  knows(second, word);
  knows(second, rival);
  EXPECT_TRUE(knows(second, word));
  EXPECT_TRUE(knows(second, rival));
}

// Every byte of a word reaches every bit of its slot, under any seed:
// words alike but for one or two of their bytes, at any places and of any
// length the table knows, spread over the slots as words at random would.
// (A slot that a change reached only upward, as in a sum of products of
// the word's halves, puts words alike but for the top byte of each half
// into a few slots, whatever the seed: nearly all are unknown again.)
TEST(Knownwords, SpreadsWordsAlikeButForOneOrTwoBytes) {
  for (const std::uint64_t seed : {1u, 2u, 3u}) {
    knownwords known(seed);
    grow(known);
    for (std::size_t n = knownwords::shortestknown; n <= knownwords::longestknown; ++n) {
      for (std::size_t p = 0; p < n; ++p) {
        for (std::size_t q = p; q < n; ++q) {
          SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(n) +
                       " bytes, bytes " + std::to_string(p) + " and " + std::to_string(q));
          // 256 words, or 1,024: a sixteenth of the slots.
          const std::vector<std::string> family =
              alikebut(std::string("kwrtbnlhsvdmgpxz").substr(0, n), p, q);
          EXPECT_LE(unknownagain(known, family) * 5, family.size());
        }
      }
    }
  }
}

// Words of one byte said again and again have loads alike: their sizes still
// part their slots.
TEST(Knownwords, SpreadsWordsOfOneByteRepeated) {
  std::vector<std::string> family;
  for (int c = 'a'; c <= 'z'; ++c) {
    for (std::size_t n = knownwords::shortestknown; n <= knownwords::longestknown; ++n)
      family.push_back(std::string(n, static_cast<char>(c)));
  }
  for (int c = 0x80; c <= 0xFF; ++c) {
    for (std::size_t n = knownwords::shortestknown; n <= knownwords::longestknown; ++n)
      family.push_back(std::string(n, static_cast<char>(c)));
  }
  for (const std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    knownwords known(seed);
    grow(known);
    EXPECT_LE(unknownagain(known, family) * 5, family.size());
  }
}

}  // namespace
