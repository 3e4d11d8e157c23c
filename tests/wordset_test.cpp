// The word set: each word once, none lost while the table grows, and handed
// over in byte order.

#include "wordset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plainmodel.h"
#include "wordorder.h"
#include "wordstore.h"

namespace {

using words = std::vector<std::string>;

words listof(const sortedwords& sorted) { return words(sorted.begin(), sorted.end()); }

sortedwords ordered(wordset& set, int threads = 2) { return takeordered(&set, 1, threads); }

// insert says which words are new: each word once, at its first occurrence.
TEST(Wordset, TakesEachWordOnceAtItsFirstOccurrence) {
  struct Case {
    const char* name;
    words dict, dicte;
  };
  const Case cases[] = {
      {"repeats", {"zebra", "apple", "zebra", "apple", "mango"}, {"zebra", "apple", "mango"}},
      {"the first word is kept", {"zebra", "apple", "mango"}, {"zebra", "apple", "mango"}},
      {"one word", {"solo"}, {"solo"}},
      {"none", {}, {}},
      {"non-ASCII case differs",
       {"\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9"},
       {"\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9"}},
      {"a leading NUL is left out",
       {std::string("\0abc", 4), "abcd", std::string("ab\0c", 4)},
       {"abcd", std::string("ab\0c", 4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wordset set;
    words dicte;
    for (const std::string& word : c.dict) {
      if (set.insert(word)) dicte.push_back(word);
    }
    EXPECT_EQ(c.dicte, dicte);
  }
}

TEST(Wordset, CountsAndHandsOverItsWords) {
  wordset set;
  EXPECT_TRUE(set.insert("word"));
  EXPECT_FALSE(set.insert("word"));
  EXPECT_TRUE(set.insert("other"));
  EXPECT_FALSE(set.insert(""));
  EXPECT_FALSE(set.insert(" lead"));
  EXPECT_EQ(2, set.size());
  EXPECT_EQ((words{"other", "word"}), listof(ordered(set)));
  EXPECT_EQ(0, set.size());
}

// The set keeps words of any length and byte, and hands them over sorted
// in plain byte order.
TEST(Wordset, KeepsEveryWordAndSortsThem) {
  const std::string longword(300, 'l');            // longer than a one-byte length
  const std::string hugeword(3u << 20, 'h');       // longer than a storage chunk
  const std::string sixteen = "abcdefghijklmnop";  // the sort keys' length
  const words all = {"zebra",
                     "abcd",
                     "abcde",
                     std::string("abc\0", 4),
                     std::string("abc\0\0", 5),
                     std::string("ab\0c", 4),
                     "\xc3\xa4pfel",
                     "zulu",
                     "\xff\xff",
                     sixteen,
                     sixteen + "a",
                     sixteen + "b",
                     sixteen + std::string("\0", 1),
                     sixteen.substr(0, 8),
                     sixteen.substr(0, 8) + "z",
                     longword,
                     longword + "m",
                     hugeword,
                     "x"};
  wordset set;
  for (const std::string& word : all) EXPECT_TRUE(set.insert(word)) << word.size();
  for (const std::string& word : all) EXPECT_FALSE(set.insert(word)) << word.size();
  EXPECT_EQ(static_cast<std::int64_t>(all.size()), set.size());
  const sortedwords sorted = ordered(set);
  EXPECT_EQ(plainsorted(all), listof(sorted));
  EXPECT_EQ(0, set.size());
  EXPECT_TRUE(set.insert("again"));  // an emptied set works as a new one
}

// Many words make the table grow several times; none may get lost, and
// words added with their hash are found by insert and the other way round.
TEST(Wordset, GrowsWithoutLosingWords) {
  words all;
  for (int i = 0; i < 100000; ++i) all.push_back("w" + std::to_string(i * 7919));
  wordset set;
  for (std::size_t i = 0; i < all.size(); i += 2) EXPECT_TRUE(set.insert(all[i]));
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(i % 2 == 1, set.inserthashed(all[i], set.key().hash(all[i])));
  }
  EXPECT_EQ(100000, set.size());
  for (const std::string& word : all) ASSERT_FALSE(set.insert(word)) << word;
  // Repeats and words that are never taken.
  for (const std::string_view word : std::vector<std::string_view>{
           "new1", "new1", "", " lead", std::string_view("\0x", 2), "new2", "w0"}) {
    set.insert(word);
  }
  EXPECT_EQ(100002, set.size());
  words expected = all;
  expected.push_back("new1");
  expected.push_back("new2");
  EXPECT_EQ(plainsorted(expected), listof(ordered(set)));
}

// From 32768 words on, sorting is shared among threads at a group of the
// first byte; a group of more than 65536 words is
// spread by its next byte where it lies, again and again while the groups
// stay that big, before each is sorted by keys. Sets of every size around
// those points, with the words spread over many first bytes or all in one
// group, with long shared beginnings (ties of the sort key, and spreads many
// bytes deep), and with words that are the beginnings of others, must come
// out as a plain sort puts them.
TEST(Wordset, SortsBigSets) {
  struct sortcase {
    const char* name;
    int count;
    std::string head;  // put before every word
    bool beginnings;   // also the first few bytes of some words, as words
  };
  const sortcase cases[] = {
      {"below the shared sort", 32767, "", false},
      {"at the shared sort", 32768, "", false},
      {"above the shared sort", 50000, "", false},
      {"one first byte", 40000, "q", false},
      {"one long beginning", 40000, "\xc3\xa4quivalenzklassen", false},
      {"a first byte too many for the keys", 140000, "q", true},
      {"a long beginning too many for the keys", 140000, "\xc3\xa4quivalenzklassen", true},
  };
  for (const sortcase& c : cases) {
    SCOPED_TRACE(c.name);
    words all;
    std::uint64_t x = 0x9e3779b97f4a7c15u;
    for (int i = 0; i < c.count; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::string word = c.head;
      // Bytes from the whole range but NUL and space, first bytes skewed
      // towards a few values as a language's are.
      const int length = 4 + static_cast<int>(x % 13);
      for (int k = 0; k < length; ++k) {
        const auto b = static_cast<unsigned>(x >> (4 * (k % 14)));
        word += static_cast<char>(k == 0 && b % 3 != 0 ? 'a' + b % 5 : 33 + b % 223);
      }
      if (c.beginnings && i % 7 == 0) {
        for (std::size_t k = 1; k <= c.head.size() + 3; ++k) all.push_back(word.substr(0, k));
      }
      all.push_back(word);
    }
    wordset set;
    for (const std::string& word : all) set.insert(word);
    all = plainsorted(all);
    all.erase(std::unique(all.begin(), all.end()), all.end());
    // On the very boundary.
    if (!c.beginnings) {
      ASSERT_EQ(static_cast<std::size_t>(c.count), all.size());
    }
    // Shared among any number of threads, the order is the same.
    for (const int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(threads);
      wordset copy(set.key());
      for (const std::string& word : all) copy.insert(word);
      const sortedwords sorted = ordered(copy, threads);
      ASSERT_EQ(static_cast<std::int64_t>(all.size()), sorted.size());
      EXPECT_TRUE(std::equal(all.begin(), all.end(), sorted.begin()));
    }
  }
}

// Each set hashes with a key of its own, so that no file can be made to
// crowd the table; the words that come out never depend on it.
TEST(Wordset, KeysItsHashAtRandomWithoutChangingTheWords) {
  words all;
  for (int i = 0; i < 5000; ++i) all.push_back("key" + std::to_string(i * 104729));
  wordset one, two;
  EXPECT_NE(one.key().seed(), two.key().seed());
  for (const std::string& word : all) one.insert(word);
  for (auto word = all.rbegin(); word != all.rend(); ++word) two.insert(*word);
  EXPECT_EQ(plainsorted(all), listof(ordered(one)));
  EXPECT_EQ(plainsorted(all), listof(ordered(two)));
}

// Many sets, each with words of its own, come out as one list in order, on
// any number of threads, and are left empty.
TEST(Takeordered, OrdersManySetsAsOne) {
  words all;
  for (int i = 0; i < 60000; ++i) all.push_back("m" + std::to_string(i * 31));
  for (const int threads : {1, 2, 3}) {
    SCOPED_TRACE(threads);
    std::vector<wordset> sets;
    for (int k = 0; k < 5; ++k) sets.emplace_back(wordkey::fresh(), 16, 1 << 12);
    for (std::size_t i = 0; i < all.size(); ++i) sets[i * 7 % 5].insert(all[i]);
    const sortedwords sorted = takeordered(sets.data(), sets.size(), threads);
    EXPECT_EQ(plainsorted(all), listof(sorted));
    for (const wordset& set : sets) EXPECT_EQ(0, set.size());
  }
}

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

TEST(Takeordered, SortsByUnsignedBytes) {
  struct Case {
    const char* name;
    words dicte, dictsa;
  };
  const Case cases[] = {
      {"letters", {"zebra", "apple", "mango"}, {"apple", "mango", "zebra"}},
      {"prefix first", {"abcde", "abcd"}, {"abcd", "abcde"}},
      {"UTF-8 after z", {"\xc3\xa4pfel", "zulu"}, {"zulu", "\xc3\xa4pfel"}},
      {"high bytes unsigned", {"\xff\x80", "\x80\xff", "a\x7f"}, {"a\x7f", "\x80\xff", "\xff\x80"}},
      {"NUL inside",
       {std::string("ab\0\x01", 4), std::string("ab\0\0", 4)},
       {std::string("ab\0\0", 4), std::string("ab\0\x01", 4)}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wordset set;
    for (const std::string& word : c.dicte) set.insert(word);
    EXPECT_EQ(c.dictsa, listof(ordered(set)));
  }
}

}  // namespace
