// The word files: reading them whole or reporting why not.

#include "wordfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <ios>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "piecesource.h"
#include "plainmodel.h"
#include "platform.h"
#include "savefile.h"
#include "scratch.h"

namespace {

using words = std::vector<std::string>;

// The store's words, taken out in order (which leaves it empty).
words takewords(wordstore& store) {
  const sortedwords sorted = store.takeordered(1);
  return words(sorted.begin(), sorted.end());
}

TEST(Cutplace, CutsOnlyWhereNoRuleReachesAcross) {
  struct Case {
    std::string bytes;
    std::size_t cut;
  };
  const Case cases[] = {
      {"alpha beta", 5},
      {"  alpha", 0},            // a separator with no token before it
      {"half-\nword rest", 10},  // not after the hyphen: after the whole word
      {"- - x\ty", 5},
      {"----", 0},
      {"word", 0},
      {"", 0},
      {"a\r\nb", 1},
      {std::string("\0\0 b", 4), 2},  // NUL belongs to tokens
      {"\xC3\xA4 b", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.cut, cutplace(c.bytes.data(), c.bytes.size()));
  }
}

// A file is cut after each even share, at the first cut within reach; a
// share whose place holds no cut, or cannot be read, or whose cut falls on
// or before the last one, joins the part before it.
TEST(Cutsof, CutsAfterEachShareWhereARuleAllows) {
  // Two shares over x's with a cut at the end: at the last byte within
  // reach of the middle, and one byte past it.
  const std::string inreach = "ab " + std::string(2 * cutreach - 2, 'x') + " cd";
  const std::string pastreach = "ab " + std::string(2 * cutreach, 'x') + " cd";
  struct Case {
    const char* name;
    std::string bytes;
    int count;
    std::uint64_t bad;
    std::vector<std::uint64_t> cuts;
  };
  const Case cases[] = {
      {"one part", "alpha beta gamma", 1, UINT64_MAX, {0}},
      {"two parts", "alpha beta gamma", 2, UINT64_MAX, {0, 10}},
      {"three parts", "aaaa bbbb cccc dddd eeee ffff", 3, UINT64_MAX, {0, 14, 19}},
      {"only past the middle", "abcd efgh", 2, UINT64_MAX, {0}},
      {"no separator", "abcdefghijkl", 3, UINT64_MAX, {0}},
      {"not after a hyphen", "ab-\ncd-\nef gh", 2, UINT64_MAX, {0, 10}},
      {"one cut for three shares", "a bcdefghijklmnopqrstuvwx y", 4, UINT64_MAX, {0, 25}},
      {"more parts than bytes", "ab cd", 8, UINT64_MAX, {0, 2}},
      {"a failed read", "aaaa bbbb cccc dddd", 2, 12, {0}},
      {"a cut at the edge of reach", inreach, 2, UINT64_MAX, {0, 2 * cutreach + 1}},
      {"a cut out of reach", pastreach, 2, UINT64_MAX, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.cuts, cutsof(memoryfile(c.bytes, c.bad), c.count));
  }
}

// A file read in parts, a part a thread: any number of parts on any number
// of threads (more threads than parts, and fewer) gives the plain model's
// words, with the cuts where cutplace puts them, and where it is hardest.
TEST(Readsources, GivesThePlainModelsWordsOnAnyNumberOfThreads) {
  std::string text = "\xEF\xBB\xBFStart ";
  for (int k = 0; k < 4000; ++k) {
    text += "Word" + std::to_string(k % 700) + " plain garden- ers exam-\nple Stays " +
            std::string(static_cast<std::size_t>(k % 3), '-') + " \xEF\xBB\xBFmark ";
  }
  const plainresult expected = plainwordlist({text});
  const memoryfile file(text);
  for (const int partcount : {1, 2, 3, 7}) {
    const std::vector<std::uint64_t> cuts = cutsof(file, partcount);
    ASSERT_EQ(static_cast<std::size_t>(partcount), cuts.size());
    for (const int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(std::to_string(partcount) + " parts, " + std::to_string(threads) + " threads");
      std::vector<rangesource> ranges;
      for (std::size_t p = 0; p < cuts.size(); ++p) {
        ranges.emplace_back(file, cuts[p], p + 1 < cuts.size() ? cuts[p + 1] : UINT64_MAX);
      }
      std::vector<bytesource*> parts;
      for (rangesource& range : ranges) parts.push_back(&range);
      readplan plan;
      plan.threads = threads;
      plan.roundbytes = 4 << 10;  // many rounds
      wordstore store;
      std::string err;
      ASSERT_EQ(readresult::ok, readsources(parts, store, &err, plan)) << err;
      EXPECT_EQ(expected.found, store.found());
      EXPECT_EQ(expected.words, takewords(store));
    }
  }
}

// A read error in any part must come with that part's own reason, and the
// first part's when several fail, on one thread or on several.
TEST(Readsources, KeepsEachPartsReason) {
  const std::string head = "Alpha beta gamma ";
  const std::string tail = "delta epsilon Alpha";
  struct Case {
    const char* name;
    std::size_t firstgood, secondgood;
    readresult result;
    std::string reason;
  };
  const Case cases[] = {
      {"both read", std::string::npos, std::string::npos, readresult::ok, ""},
      {"the second part fails", std::string::npos, 5, readresult::failed, "second"},
      {"the first part fails", 3, std::string::npos, readresult::failed, "first"},
      {"both fail", 3, 5, readresult::failed, "first"},
  };
  for (const Case& c : cases) {
    for (const int threads : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
      piecesource first(head, 0, c.firstgood, "first"), second(tail, 0, c.secondgood, "second");
      readplan plan;
      plan.threads = threads;
      wordstore store;
      std::string err;
      EXPECT_EQ(c.result, readsources({&first, &second}, store, &err, plan));
      EXPECT_EQ(c.reason, err);
      // What was read is counted, failed or not: no more distinct words
      // than words found.
      EXPECT_GE(store.found(), store.size());
      if (c.result == readresult::ok) {
        EXPECT_EQ(6, store.found());
        EXPECT_EQ((words{"alpha", "beta", "delta", "epsilon", "gamma"}), takewords(store));
      }
    }
  }
}

// A source may hand its bytes over a few at a time: the words, and the
// UTF-8 mark at the start, come out the same.
TEST(Readwords, TakesBytesInPiecesOfAnySize) {
  for (const std::string& text : {std::string("\xEF\xBB\xBFWord, more-\nwords  here\r\n"),
                                  std::string("\xEF\xBB\xBF"), std::string("\xEF\xBB"),
                                  std::string("\xEF\xBB\xBF"
                                              "a"),
                                  std::string("Ab"), std::string("\xEF\xBB\xBFHello")}) {
    const plainresult expected = plainwordlist({text});
    for (const std::size_t piece : {1u, 2u, 3u, 4u}) {
      SCOPED_TRACE(std::to_string(text.size()) + " bytes in pieces of " + std::to_string(piece));
      piecesource in(text, piece);
      wordstore store;
      std::string err;
      EXPECT_EQ(plainhastokens(text) ? readresult::ok : readresult::missing,
                readwords(in, store, &err));
      EXPECT_EQ(expected.found, store.found());
      EXPECT_EQ(expected.words, takewords(store));
    }
  }
}

// A read that fails at any byte at all, in pieces of any size, is reported
// with its reason, never taken for the end of the file.
TEST(Readwords, ReportsAReadErrorAtEveryByte) {
  const std::string text = "\xEF\xBB\xBFWord, more-\nwords  here\r\n";
  for (const std::size_t piece : {1u, 3u, 1000u}) {
    for (std::size_t good = 0; good <= text.size(); ++good) {  // at the end too
      SCOPED_TRACE(std::to_string(good) + " good bytes in pieces of " + std::to_string(piece));
      piecesource in(text, piece, good);
      wordstore store;
      std::string err;
      EXPECT_EQ(readresult::failed, readwords(in, store, &err));
      EXPECT_EQ("Input/output error", err);
    }
  }
  // After a whole block of words, too.
  const std::size_t block = 1 << 20;
  const std::string big = "Alpha " + std::string(block, ' ') + "beta gamma delta";
  piecesource late(big, 0, block + 10);
  wordstore store;
  std::string err;
  EXPECT_EQ(readresult::failed, readwords(late, store, &err));
  piecesource whole(big);
  EXPECT_EQ(readresult::ok, readwords(whole, store, &err));
}

class Readwordfile : public scratch {};

TEST_F(Readwordfile, CountsAcceptedAndDistinctWords) {
  write("book.txt", "\xEF\xBB\xBFThe Garden, the garden; THE GARDEN. Its gate-\nway was old.");
  wordstore count;
  std::string err;
  ASSERT_EQ(readresult::ok, readwordfile(path("book.txt"), count, &err));
  EXPECT_EQ(3, count.found());  // the three gardens; "The", "Its", "was", "old." are short
  const sortedwords sorted = count.takeordered();
  EXPECT_EQ(words{"garden"}, words(sorted.begin(), sorted.end()));
}

TEST_F(Readwordfile, FailsOnAFileWithoutTokens) {
  write("empty.txt", "");
  write("blank.txt", " \r\n\t\n");
  write("bom.txt", "\xEF\xBB\xBF\n");
  std::filesystem::create_directory(path("folder"));
  write("book.txt", "Some words");
  const std::string cut("book.txt\0junk", 13);  // names no file, though its start does
  for (const std::string& name : std::vector<std::string>{"empty.txt", "blank.txt", "bom.txt",
                                                          "folder", "missing.txt", cut}) {
    SCOPED_TRACE(name);
    wordstore count;
    std::string err;
    EXPECT_EQ(readresult::missing, readwordfile(path(name), count, &err));
  }
  // One token passes even when it is no word.
  write("one.txt", "I");
  wordstore count;
  std::string err;
  EXPECT_EQ(readresult::ok, readwordfile(path("one.txt"), count, &err));
  EXPECT_EQ(0, count.found());
}

}  // namespace
