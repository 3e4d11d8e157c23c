// The run's store: words added at once or parcelled by threads and added in
// rounds.

#include "wordstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plainmodel.h"
#include "wordlists.h"
#include "wordrecord.h"

namespace {

using words = std::vector<std::string>;

// The run's words: taken by a direct sink, or by the sinks of a reading's
// threads, parcelled and added in rounds, a word is kept once whichever way it
// came, short or long (a length of wordrecord::longlength bytes on is
// written in nine bytes where it is parcelled, and a word longer than a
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
// line from each other on every word. (Each thread's parcel keeps to lines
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

}  // namespace
