// The order of the words: one set or many, on any number of threads, handed
// over in ascending byte order, as a plain sort puts them.

#include "wordorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bucketsort.h"
#include "plainmodel.h"
#include "platform.h"
#include "wordlists.h"
#include "wordset.h"

namespace {

// The next of a run of 64-bit numbers that look random, the same on every
// machine.
std::uint64_t xorshift(std::uint64_t x) {
  x ^= x << 13;
  x ^= x >> 7;
  return x ^ x << 17;
}

using words = std::vector<std::string>;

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
    EXPECT_EQ(c.dictsa, listof(takeordered(&set, 1, 2)));
  }
}

// From parallelsortwords words on, sorting is shared among threads at a
// bucket of the first byte; a bucket of more than keysortwords words is
// spread by its next byte where it lies, again and again while the buckets
// stay that big, before each is sorted by keys. Sets of every size around
// those points, with the words spread over many first bytes or all in one
// bucket, with long shared beginnings (ties of the sort key, and spreads
// many bytes deep), and with words that are the beginnings of others, must
// come out as a plain sort puts them.
TEST(Takeordered, SortsBigSets) {
  struct sortcase {
    const char* name;
    std::size_t count;
    std::string head;  // put before every word
    bool beginnings;   // also the first few bytes of some words, as words
  };
  const std::size_t parallel = parallelsortwords, bykeys = keysortwords;
  const sortcase cases[] = {
      {"below the shared sort", parallel - 1, "", false},
      {"at the shared sort", parallel, "", false},
      {"above the shared sort", parallel + parallel / 2, "", false},
      {"one first byte", parallel + parallel / 4, "q", false},
      {"one long beginning", parallel + parallel / 4, "\xc3\xa4quivalenzklassen", false},
      {"a first byte too many for the keys", 2 * bykeys + bykeys / 8, "q", true},
      {"a long beginning too many for the keys", 2 * bykeys + bykeys / 8,
       "\xc3\xa4quivalenzklassen", true},
  };
  for (const sortcase& c : cases) {
    SCOPED_TRACE(c.name);
    words all;
    std::uint64_t x = 0x9e3779b97f4a7c15u;
    for (std::size_t i = 0; i < c.count; ++i) {
      x = xorshift(x);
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
      ASSERT_EQ(c.count, all.size());
    }
    // Shared among any number of threads, the order is the same.
    for (const int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(threads);
      wordset copy(set.key());
      for (const std::string& word : all) copy.insert(word);
      const sortedwords sorted = takeordered(&copy, 1, threads);
      ASSERT_EQ(static_cast<std::int64_t>(all.size()), sorted.size());
      EXPECT_TRUE(std::equal(all.begin(), all.end(), sorted.begin()));
    }
  }
}

// A bucket too big to be sorted by keys at once is spread byte after byte,
// however many bytes its words share, and sorting it must still fit the
// small stack of a thread (256 KiB here). More than keysortwords words
// sharing 200 bytes: all alike up to there, with a word that leaves them
// (and one that ends) at each of the first 100 bytes, and split in two
// buckets of that many half way.
TEST(Takeordered, SortsLongSharedBeginningsOnASmallStack) {
  struct sharedcase {
    const char* name;
    std::size_t count;
    bool leaving;  // a word leaving them at each of the first 100 bytes
    bool halves;   // the words in two buckets after 100 bytes
  };
  const std::size_t toomany = keysortwords + keysortwords / 16;
  const sharedcase cases[] = {
      {"all alike", toomany, false, false},
      {"a word leaving at each byte", toomany, true, false},
      {"two big buckets", 2 * toomany, false, true},
  };
  std::string head;
  for (int k = 0; k < 200; ++k) head += static_cast<char>('a' + k * 7 % 26);
  for (const sharedcase& c : cases) {
    SCOPED_TRACE(c.name);
    words all;
    std::uint64_t x = 0x9e3779b97f4a7c15u;
    for (std::size_t i = 0; i < c.count; ++i) {
      x = xorshift(x);
      std::string word = head;
      if (c.halves) word[100] = i % 2 == 0 ? '\x01' : '\xff';
      // A few bytes at random, then the word's number: no two alike.
      for (int k = 0; k < static_cast<int>(x % 6); ++k) {
        word += static_cast<char>(1 + (x >> (8 * k + 8)) % 255);
      }
      for (std::size_t n = i, k = 0; k < 3; ++k, n /= 223) word += static_cast<char>(33 + n % 223);
      all.push_back(word);
    }
    if (c.leaving) {
      for (std::size_t k = 1; k <= 100; ++k) {
        all.push_back(head.substr(0, k));
        all.push_back(head.substr(0, k) + static_cast<char>(head[k] + 1));
      }
    }
    wordset set;
    for (const std::string& word : all) set.insert(word);
    ASSERT_EQ(static_cast<std::int64_t>(all.size()), set.size());
    std::vector<std::string> sorted;
    ASSERT_TRUE(runonstack(256 << 10, [&] { sorted = listof(takeordered(&set, 1, 1)); }));
    EXPECT_TRUE(plainsorted(all) == sorted);
  }
}

// Words that share long beginnings are sorted by passing over the shared
// bytes once: keys of seven bytes and how many are left, words whose keys
// agree sorted again further on, and a bucket that its next byte would not
// split spread by how far each word follows a pivot (the longest of a few,
// which compares up to 1,024 bytes). Families at the edges of each: shared
// beginnings just short of, at and past a key's bytes and the pivot's
// reach, words that end at a key's edge or go on with NUL bytes, words that
// are each the beginning of the next, buckets of keysortwords words and one
// more, most words sharing their next byte or all but one in sixteen, and a
// bucket too big for one thread shared among any number: each as a plain
// sort puts them.
TEST(Takeordered, SortsSharedBeginningsAtTheEdges) {
  std::uint64_t x = 0x9e3779b97f4a7c15u;
  // A byte from the whole range, NUL included.
  const auto anybyte = [&x] {
    x = xorshift(x);
    return static_cast<char>(x >> 24);
  };
  const auto letters = [&x](std::size_t n) {
    std::string word;
    for (std::size_t k = 0; k < n; ++k) {
      x = xorshift(x);
      word += static_cast<char>('a' + x % 26);
    }
    return word;
  };
  const std::size_t bykeys = keysortwords;
  // `count` words of `head` and then 1 to 12 bytes of any kind.
  const auto headed = [&](const std::string& head, std::size_t count) {
    words all;
    while (all.size() < count) {
      x = xorshift(x);
      std::string word = head;
      for (std::size_t k = 0, n = 1 + x % 12; k < n; ++k) word += anybyte();
      all.push_back(word);
    }
    return all;
  };
  struct edgecase {
    const char* name;
    words all;
  };
  std::vector<edgecase> cases;
  // The bucket is the first two bytes when shared, and one alone.
  for (const std::size_t shared : {6u, 7u, 8u, 9u, 13u, 14u, 15u, 16u}) {
    cases.push_back({"a beginning around a key's bytes", headed("qu" + letters(shared), bykeys)});
  }
  cases.push_back({"a bucket of keysortwords", headed("qu" + letters(20), bykeys)});
  cases.push_back({"a bucket of one more", headed("qu" + letters(20), bykeys + 1)});
  cases.push_back({"a bucket for the team", headed("qu" + letters(3), 2 * bykeys + bykeys / 8)});
  // Split by its third byte as the words are gathered: the word of its two
  // bytes alone, and words that end at the third.
  for (const char* word : {"qu", "qua", "qu\x01", "qu\xff"}) cases.back().all.push_back(word);
  cases.push_back(
      {"a bucket for the team, long shared", headed("qu" + letters(40), 2 * bykeys + bykeys / 8)});
  {
    // Alike but for their last three bytes, of 21 values: each length's
    // words are more than a key sorts at once when together.
    edgecase c{"alike but for the last three bytes", {}};
    const std::string base = "qu" + letters(30);
    for (std::size_t length = 17; length <= 24; ++length) {
      for (int v = 0; v < 21 * 21 * 21; ++v) {
        std::string word = base.substr(0, length);
        word[length - 3] = static_cast<char>('a' + v / 441);
        word[length - 2] = static_cast<char>('a' + v / 21 % 21);
        word[length - 1] = static_cast<char>('a' + v % 21);
        c.all.push_back(word);
      }
    }
    cases.push_back(c);
  }
  {
    // Each the beginning of the next, past the pivot's reach, of letters
    // and of a letter and NUL bytes (which a key's missing bytes are too).
    edgecase c{"each the beginning of the next", {}};
    for (std::size_t length = 1; length <= 2100; ++length) {
      c.all.push_back(std::string(length, 'a'));
      c.all.push_back("b" + std::string(length, '\0'));
      c.all.push_back("c" + std::string(length, '\0') + "c");
    }
    cases.push_back(c);
  }
  {
    // Ending at a key's edge: beginnings that go on with 0 to 20 NUL bytes,
    // and then with a letter; as many as a key sorts at once, then more.
    for (const std::size_t bases : {bykeys / 42, bykeys / 21}) {
      edgecase c{bases == bykeys / 42 ? "NUL bytes at a key's edge" : "NUL bytes, a bigger bucket",
                 {}};
      for (std::size_t b = 0; b < bases; ++b) {
        const std::string base = "qq" + letters(5);
        for (std::size_t nuls = 0; nuls <= 20; ++nuls) {
          c.all.push_back(base + std::string(nuls, '\0'));
          c.all.push_back(base + std::string(nuls, '\0') + "z");
        }
      }
      cases.push_back(c);
    }
  }
  {
    // Beginnings of 1,020 to 1,030 bytes: some shared past the pivot's
    // reach, some leaving it just before.
    edgecase c{"beginnings around the pivot's reach", {}};
    const std::string base = "qu" + letters(1040);
    for (std::size_t length = 1020; length <= 1030; ++length) {
      for (std::size_t k = 0; k < 400; ++k) c.all.push_back(base.substr(0, length) + letters(3));
    }
    cases.push_back(c);
  }
  // All but 1, 2 or 3 in sixteen share their next byte: around where a
  // spread by that byte gives way to the pivot.
  for (const std::size_t others : {1u, 2u, 3u}) {
    edgecase c{"most words sharing their next byte", {}};
    for (std::size_t i = 0; i < bykeys + bykeys / 4; ++i) {
      c.all.push_back("qu" + std::string(1, i % 16 < others ? 'e' : 'm') + letters(5));
    }
    cases.push_back(c);
  }
  for (edgecase& c : cases) {
    SCOPED_TRACE(c.name);
    words all = plainsorted(c.all);
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (const int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(threads);
      wordset set;
      for (const std::string& word : all) set.insert(word);
      const sortedwords sorted = takeordered(&set, 1, threads);
      ASSERT_EQ(static_cast<std::int64_t>(all.size()), sorted.size());
      EXPECT_TRUE(std::equal(all.begin(), all.end(), sorted.begin()));
    }
  }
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

}  // namespace
