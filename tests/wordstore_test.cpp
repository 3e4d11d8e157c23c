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

}  // namespace
