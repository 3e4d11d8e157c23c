// The word set: each word once, whatever its bytes and length, none lost
// while the table grows, and the same words whatever the key.

#include "wordset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plainmodel.h"
#include "wordlists.h"
#include "wordorder.h"
#include "wordrecord.h"

namespace {

using words = std::vector<std::string>;

// The set's words, taken out in order: the way a set hands its words over.
sortedwords ordered(wordset& set) { return takeordered(&set, 1, 2); }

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
  const std::string longword(wordrecord::longlength + 45, 'l');  // longer than a one-byte length
  const std::string hugeword(3 * wordset::chunkbytes, 'h');      // longer than a storage chunk
  const std::string sixteen = "abcdefghijklmnop";                // two sort keys' length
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

// A slot keeps fewer bits of hash as the chunks grow in number: each time
// they pass a power of two, every slot is made again, the word that needed
// the new chunk too. No word may get lost or be kept twice on the way.
TEST(Wordset, KeepsItsWordsWhenTheChunksOutgrowTheirPlaces) {
  words all;
  for (int i = 0; i < 60000; ++i) {
    // Every 1,000th word fills most of a chunk of its own, so that the
    // chunks pass 16, 32 and 64 with few words.
    all.push_back(i % 1000 == 999 ? std::string(wordset::chunkbytes / 3 * 2,
                                                static_cast<char>('a' + i / 1000 % 26)) +
                                        std::to_string(i)
                                  : "c" + std::to_string(i * 7919));
  }
  wordset set;
  for (const std::string& word : all) ASSERT_TRUE(set.insert(word)) << word.size();
  for (const std::string& word : all) ASSERT_FALSE(set.insert(word)) << word.size();
  EXPECT_EQ(static_cast<std::int64_t>(all.size()), set.size());
  EXPECT_EQ(plainsorted(all), listof(ordered(set)));
}

}  // namespace
