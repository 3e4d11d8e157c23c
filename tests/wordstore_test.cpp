// The run's store: words added at once or filed by threads and added in
// rounds.

#include "wordstore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plainmodel.h"
#include "wordlists.h"

namespace {

using words = std::vector<std::string>;

// The run's words: added at once, or filed by several threads and added in
// a round, a word is kept once whichever way it came, short or long (a
// length of 255 bytes on is written in nine bytes where it is filed).
TEST(Wordstore, KeepsEachWordOnceWhicheverWayItCame) {
  words all;
  for (int i = 0; i < 20000; ++i) all.push_back("s" + std::to_string(i * 13));
  for (const std::size_t size :
       {std::size_t{254}, std::size_t{255}, std::size_t{256}, std::size_t{70000}}) {
    all.push_back(std::string(size, 'l'));
    all.push_back(std::string(size - 1, 'l') + "m");
  }
  const std::vector<std::string_view> views(all.begin(), all.end());
  const std::vector<std::string_view> never = {"", " lead", std::string_view("\0x", 2)};
  wordstore store;
  store.add(views.data(), views.size() / 2);
  store.add(never.data(), never.size());
  std::vector<wordstore::filing> filings(2);
  store.file(filings[0], views.data(), views.size());
  store.file(filings[1], views.data() + views.size() / 3, views.size() / 3);
  store.file(filings[1], never.data(), never.size());
  store.addfiled(filings, 0, wordstore::partitioncount / 2);
  store.addfiled(filings, wordstore::partitioncount / 2, wordstore::partitioncount);
  for (wordstore::filing& filing : filings) wordstore::clear(filing);
  store.addfiled(filings, 0, wordstore::partitioncount);
  EXPECT_EQ(static_cast<std::int64_t>(all.size()), store.size());
  EXPECT_EQ(0, store.found());  // counting the words found is the reader's
  EXPECT_EQ(plainsorted(all), listof(store.takeordered(2)));
  EXPECT_EQ(0, store.size());
}

// Each reading thread writes its filing for every token it files, and each
// partition is written by the thread that owns it in a round: side by side
// in their vectors, no two may share a cache line, or the threads take the
// line from each other on every write (a third of a book's reading time).
TEST(Wordstore, KeepsWhatEachThreadWritesOnLinesOfItsOwn) {
  const auto line = [](const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) / cachelinebytes;
  };
  const auto end = [](const auto& x) { return reinterpret_cast<const char*>(&x) + sizeof x - 1; };
  std::vector<wordstore::filing> filings;
  for (int t = 0; t < 3; ++t) filings.emplace_back();
  for (std::size_t t = 1; t < filings.size(); ++t) {
    EXPECT_LT(line(end(filings[t - 1])), line(&filings[t])) << "filings " << t - 1 << " and " << t;
  }
  std::vector<wordset> parts;
  for (int p = 0; p < 3; ++p) parts.emplace_back(wordkey::fresh(), 1 << 8, 1 << 11);
  for (std::size_t p = 1; p < parts.size(); ++p) {
    EXPECT_LT(line(end(parts[p - 1])), line(&parts[p])) << "partitions " << p - 1 << " and " << p;
  }
}

}  // namespace
