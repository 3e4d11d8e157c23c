// The scanner: tokens split as the rules say, by both splitters, and every
// byte value judged as the plain model judges it.

#include "wordscan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bytetables.h"
#include "piecesource.h"
#include "plainmodel.h"
#include "trelk.h"
#include "wordfiles.h"

namespace {

using words = std::vector<std::string>;

// The splitters this build and processor can run, the plain one first.
const std::vector<scanner> scanners = [] {
  std::vector<scanner> can;
  for (const scanner how : {scanner::plain, scanner::sse2, scanner::avx2}) {
    if (canscan(how)) can.push_back(how);
  }
  return can;
}();

// The tokens of `bytes`, which both splitters must agree on.
words tokensof(const std::string& bytes) {
  words first;
  for (const scanner how : scanners) {
    SCOPED_TRACE(static_cast<int>(how));
    std::istringstream in(bytes);
    streamsource source(in);
    words tokens;
    const scanned got = readtokens(
        source, [&](std::string_view token) { tokens.emplace_back(token); }, how);
    EXPECT_EQ(static_cast<std::int64_t>(tokens.size()), got.tokens);
    EXPECT_EQ("", got.failure);
    if (how == scanners[0]) {
      first = tokens;
    } else {
      EXPECT_EQ(first, tokens);
    }
  }
  return first;
}

TEST(Readtokens, SplitsAtWhitespaceBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    words tokens;
  };
  const Case cases[] = {
      {"every separator",
       "one\ttwo\r\nthree\vfour\fxfive six",
       {"one", "two", "three", "four", "xfive", "six"}},
      {"CR alone", "a\rb\r\r", {"a", "b"}},
      {"empty", "", {}},
      {"separators only", " \t\n\v\f\r \r\n", {}},
      {"NUL and high bytes are token bytes",
       std::string("a\0b \x80\xff", 6),
       {std::string("a\0b", 3), "\x80\xff"}},
      {"leading BOM skipped", "\xEF\xBB\xBFWord more", {"Word", "more"}},
      {"BOM alone", "\xEF\xBB\xBF", {}},
      {"BOM then blank", "\xEF\xBB\xBF\r\nnext", {"next"}},
      {"BOM not at the start",
       " \xEF\xBB\xBFword x\xEF\xBB\xBF",
       {"\xEF\xBB\xBFword", "x\xEF\xBB\xBF"}},
      {"only the first BOM", "\xEF\xBB\xBF\xEF\xBB\xBFw", {"\xEF\xBB\xBFw"}},
      {"part of a BOM", "\xEF\xBB", {"\xEF\xBB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.tokens, tokensof(c.bytes));
  }
}

// Tokens are read in large blocks; a token cut by a block's end must come out whole.
TEST(Readtokens, JoinsTokensAcrossBlocks) {
  const std::size_t block = 1 << 20;
  for (std::size_t offset : {block - 3, block - 1, block, block + 1}) {
    SCOPED_TRACE(offset);
    std::string bytes(offset, ' ');
    bytes += "alpha beta";
    EXPECT_EQ((words{"alpha", "beta"}), tokensof(bytes));
  }
  const std::string longtoken(3 * block + 7, 'q');
  EXPECT_EQ((words{"x", longtoken, "y"}), tokensof("x " + longtoken + "\ny"));
  EXPECT_EQ((words{longtoken}), tokensof(longtoken));
}

#ifdef TRELK_HAS_SSE2
// The vector splitters test byte ranges, not the tables; for every byte
// value they must say what the tables say, at every place of a group of 64.
TEST(Classify64, AgreesWithTheTablesOnEveryByte) {
  for (const scanner how : scanners) {
    if (how == scanner::plain) continue;
    SCOPED_TRACE(static_cast<int>(how));
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(b);
      const auto byte = static_cast<unsigned char>(b);
      unsigned char group[64];
      std::fill(std::begin(group), std::end(group), byte);
      std::uint64_t separators = 0, spaces = 0, hyphens = 0;
      classify64(how, group, separators, spaces, hyphens);
      const std::uint64_t all = ~std::uint64_t{0};
      EXPECT_EQ(kindtable[byte] == separatorbyte ? all : 0, separators);
      EXPECT_EQ(kindtable[byte] == spacebyte ? all : 0, spaces);
      EXPECT_EQ(byte == '-' ? all : 0, hyphens);
      for (const unsigned char lowered : group) ASSERT_EQ(lowertable[byte], lowered);
    }
  }
}
#endif

// Reads `text` with each splitter, handed over at most `piece` bytes at a
// time (0: as many as asked): the found count and the list must be the plain
// model's.
void readsasthemodel(const std::string& text, std::size_t piece = 0) {
  const plainresult expected = plainwordlist({text});
  for (const scanner how : scanners) {
    SCOPED_TRACE(static_cast<int>(how));
    piecesource source(text, piece);
    wordstore count;
    std::string err;
    ASSERT_EQ(readresult::ok, readwords(source, count, &err, how)) << err;
    EXPECT_EQ(expected.found, count.found());
    const sortedwords sorted = count.takeordered();
    EXPECT_EQ(expected.words, words(sorted.begin(), sorted.end()));
  }
}

// Every byte value, in every place of a token that matters to the rules
// (first, inside, last, alone, beside a trailing mark), read by each splitter
// into words, gives what the plain model gives.
TEST(Scansource, JudgesEveryByteAsThePlainModel) {
  std::string text;
  for (int b = 0; b < 256; ++b) {
    const std::string c(1, static_cast<char>(b));
    text += c + "Alpha " + "Be" + c + "ta " + "Gamma" + c + " " + c + " " + "Delta" + c + ". " +
            "Omega" + c + c + " Zeta" + c + "\n";
  }
  readsasthemodel(text);
}

// The fast splitter leaves out short tokens by the masks of each group of
// 64 bytes; it must still hand over each one that matters: the second half
// of a hyphenated word, however far away and wherever in its group, and a
// short start of a token that the end of a read block cuts (the rest comes
// with the next block).
TEST(Scansource, LeavesOutOnlyTheShortTokensThatChangeNothing) {
  for (std::size_t shift = 0; shift < 130; ++shift) {
    for (const std::size_t gap : {0u, 1u, 58u, 64u, 127u}) {
      SCOPED_TRACE(std::to_string(shift) + " " + std::to_string(gap));
      const std::string blanks(shift, ' '), between(gap, '\n');
      readsasthemodel(blanks + "Exam- " + between + "ab Wordy more");
      readsasthemodel(blanks + "Exam-" + between + "\nab Wordy mo- re Last");
      // Short tokens around a group's last places, one running on past it.
      readsasthemodel(blanks + "ab cd e" + between + "Longer xy Wordy z");
      // Dashes of hyphens alone take nothing with them; a first half beside
      // them, or after a hyphen inside a word, still does.
      readsasthemodel(blanks + "Wordy -- ab --- Longer" + between + "----- z Last");
      readsasthemodel(blanks + "-- ab- cd Wordy" + between + "well-known ab- cdef Last");
    }
  }
  // Words cut by a source that hands over a few bytes at a time (as a pipe
  // or the UTF-16 decoder may), at every place of a word and of a group.
  std::string text;
  for (std::size_t k = 0; k < 400; ++k)
    text += std::string("Wordy") + std::string(k % 6, 'q') + " ";
  for (std::size_t piece = 61; piece < 70; ++piece) {
    SCOPED_TRACE(piece);
    readsasthemodel(text, piece);
    readsasthemodel("ab- " + text, piece);
  }
}

// A token too long for the read buffer that can never be listed is followed
// to its end without being kept; what the rules ask of it (is it found, does
// it end in a hyphen) must stay exactly what the plain model says.
TEST(Scansource, FollowsLongTokensThatCannotBeListed) {
  const std::size_t big = 3u << 20;  // past the first growth of the buffer
  const std::string nul(1, '\0');
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"NUL only", std::string(big, '\0')},
      {"NUL first, found", "Alpha " + nul + std::string(big, 'x') + " omega"},
      {"NUL first, a trailing mark", "Alpha " + nul + std::string(big, 'x') + ". omega"},
      {"NUL first, ends in a hyphen", "Alpha " + nul + std::string(big, 'x') + "- dropped kept"},
      {"punctuation", "Alpha " + std::string(big, '!') + " omega"},
      {"a mark near the start", "Alpha wo.rd" + std::string(big, 'x') + " omega"},
      {"a mark near the start, ends in a hyphen",
       "Alpha wo.rd" + std::string(big, 'x') + "- dropped kept"},
      {"a mark at the end of a block",
       std::string((1u << 20) - 7, ' ') + "Alpha" + std::string(big, '.') + "x\r\nomega"},
      // The buffer's last byte is still the token's last when it is set
      // aside; a mark there is inside once the token goes on.
      {"NUL first, a mark at the end of the first block",
       "Alpha " + nul + std::string((1u << 20) - 8, 'x') + "." + std::string(big, 'x') + " omega"},
      {"a word as long is no word", "Alpha " + std::string(big, 'W') + ". omega"},
      {"a word as long, ends in a hyphen", "Alpha " + std::string(big, 'W') + "- dropped kept"},
      // A dash of hyphens alone takes nothing with it, however long; one
      // byte other than a hyphen, early or late, makes it a first half.
      {"a dash as long", "Alpha " + std::string(big, '-') + " kept omega"},
      {"a dash as long, then a letter", "Alpha " + std::string(big, '-') + "x- dropped kept"},
      {"a letter, then a dash as long", "Alpha x" + std::string(big, '-') + " dropped kept"},
      {"the longest word, listed", "Alpha " + std::string(longesttoken, 'W') + " omega"},
      {"the longest token, a mark trimmed", "Alpha " + std::string(longesttoken - 1, 'W') + ". z"},
      {"one byte longer", "Alpha " + std::string(longesttoken + 1, 'W') + " omega"},
      {"one byte longer, with a mark", "Alpha " + std::string(longesttoken, 'W') + ". omega"},
      {"longer, across the first block's end",
       std::string((1u << 20) - 9, ' ') + "Alpha " + std::string(longesttoken + 5, 'W') + " z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    readsasthemodel(c.text);
  }
}

}  // namespace
