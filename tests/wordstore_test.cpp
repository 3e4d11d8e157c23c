// The run's store: words added at once or filed by threads and added in
// rounds.

#include "wordstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "knownwords.h"
#include "plainmodel.h"
#include "wordlists.h"
#include "wordrecord.h"

namespace {

using words = std::vector<std::string>;

// The run's words: taken by a direct sink, or by the sinks of a reading's
// threads, filed and added in rounds, a word is kept once whichever way it
// came, short or long (a length of wordrecord::longlength bytes on is
// written in nine bytes where it is filed, and a word longer than a
// partition's chunks, or than any chunk, gets one of its own); the sinks
// count every word they take.
TEST(Wordstore, KeepsEachWordOnceWhicheverWayItCame) {
  words all;
  for (int i = 0; i < 20000; ++i) all.push_back("s" + std::to_string(i * 13));
  constexpr std::size_t longlength = wordrecord::longlength;
  for (const std::size_t size :
       {longlength - 1, longlength, longlength + 1, std::size_t{70000}, wordset::chunkbytes + 1}) {
    all.push_back(std::string(size, 'l'));
    all.push_back(std::string(size - 1, 'l') + "m");
  }
  const std::vector<std::string_view> views(all.begin(), all.end());
  const std::vector<std::string_view> never = {"", " lead", std::string_view("\0x", 2)};
  wordstore store;
  wordstore::directsink direct(store);
  direct.take(views.data(), views.size() / 2);
  direct.take(never.data(), never.size());
  direct.takeunlisted();
  direct.finish();
  std::int64_t taken = static_cast<std::int64_t>(views.size() / 2 + never.size() + 1);
  EXPECT_EQ(taken, store.found());
  {
    // Thread 0 takes every word, thread 1 a third of them: rounds after a
    // few kilobytes, and the last ones after both have finished.
    wordstore::reading reading(store, 2, 4 << 10);
    runteam(2, [&](int t, team& members) {
      wordstore::reading::sink sink = reading.join(t, members);
      const std::size_t from = t == 0 ? 0 : views.size() / 3;
      const std::size_t count = t == 0 ? views.size() : views.size() / 3;
      for (std::size_t i = 0; i < count; i += 100) {
        sink.take(views.data() + from + i, std::min<std::size_t>(100, count - i));
        sink.endblock();
      }
      if (t == 1) sink.take(never.data(), never.size());
      sink.finish();
    });
    taken += static_cast<std::int64_t>(views.size() + views.size() / 3 + never.size());
  }
  EXPECT_EQ(static_cast<std::int64_t>(all.size()), store.size());
  EXPECT_EQ(taken, store.found());
  EXPECT_EQ(plainsorted(all), listof(store.takeordered(2)));
  EXPECT_EQ(0, store.size());
}

// A store's partitions sit side by side, each written by the thread that
// owns it in a round: no two may share a cache line, or the threads take the
// line from each other on every word. (Each thread's filing keeps to lines
// of its own the same way.)
TEST(Wordstore, KeepsWhatEachThreadWritesOnLinesOfItsOwn) {
  const auto line = [](const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) / cachelinebytes;
  };
  const auto end = [](const auto& x) { return reinterpret_cast<const char*>(&x) + sizeof x - 1; };
  std::vector<wordset> partitions;
  for (int p = 0; p < 3; ++p) partitions.emplace_back(wordkey::fresh(), 1 << 8, 1 << 11);
  for (std::size_t p = 1; p < partitions.size(); ++p) {
    EXPECT_LT(line(end(partitions[p - 1])), line(&partitions[p]))
        << "partitions " << p - 1 << " and " << p;
  }
}

// True when `word` is known to `known`, which is shown it if not.
bool knows(knownwords& known, const std::string& word) {
  const std::string_view view = word;
  bool unknown = false;
  known.sift(&view, 1, [&](std::string_view) { unknown = true; });
  return !unknown;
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
    // Shown just now: known from 4 to 16 bytes only.
    EXPECT_EQ(n >= 4 && n <= 16, knows(known, word));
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
// the same words in the same order (so that both tables have grown alike),
// so a file written to crowd one slot crowds none in another run.
TEST(Knownwords, SharesSlotsAsTheSeedSays) {
  knownwords first(1);
  const std::string word = "alpha";
  std::vector<std::string> shown;
  std::string rival;
  for (int k = 0; k < 1000000 && rival.empty(); ++k) {
    const std::string other = "w" + std::to_string(k);
    knows(first, word);
    knows(first, other);
    shown.push_back(other);
    if (!knows(first, word)) rival = other;
  }
  ASSERT_FALSE(rival.empty());
  knownwords second(2);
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

}  // namespace
