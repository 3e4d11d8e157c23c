// The scanner: tokens split as the rules say, with every instruction set,
// across the ends of groups and blocks, and every byte value judged as the
// plain model judges it.

#include "wordscan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bytetables.h"
#include "piecesource.h"
#include "plainmodel.h"
#include "runnablesets.h"
#include "streamsource.h"
#include "trelk.h"
#include "wordfiles.h"
#include "wordsplit.h"

namespace {

using words = std::vector<std::string>;

const std::vector<instructionset> runnable = runnablesets();

// A source that tells its size, so that a scan reads it in full blocks of
// blockbytes from the start: the first block ends at blockbytes, the next
// blockbytes after the bytes carried over.
class sizedsource : public piecesource {
 public:
  explicit sizedsource(const std::string& bytes) : piecesource(bytes), size_(bytes.size()) {}
  std::uint64_t sizehint() const override { return size_; }

 private:
  std::uint64_t size_;
};

// The tokens of `bytes`, which every instruction set must agree on, read from a
// source that tells its size when `sized`.
words tokensof(const std::string& bytes, bool sized = false) {
  words first;
  for (const instructionset how : runnable) {
    SCOPED_TRACE(nameof(how));
    std::istringstream in(bytes);
    streamsource unsized(in);
    sizedsource withsize(bytes);
    bytesource& source = sized ? static_cast<bytesource&>(withsize) : unsized;
    words tokens;
    const scanned got =
        readtokens(source, how, [&](std::string_view token) { tokens.emplace_back(token); });
    EXPECT_EQ(static_cast<std::int64_t>(tokens.size()), got.tokens);
    EXPECT_EQ("", got.failure);
    if (how == runnable[0]) {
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

// Tokens are read in blocks; a token cut by a block's end must come out
// whole, at the first block's end and at the second's, which lies a block
// after the bytes carried over (here the cut "alpha" of `first`).
TEST(Readtokens, JoinsTokensAcrossBlocks) {
  for (const std::size_t first : {1u, 3u, 4u, 5u, 64u}) {
    const std::size_t carried = first <= 5 ? first : 0;
    for (const std::size_t second : {0u, 1u, 3u, 4u, 5u, 63u}) {
      SCOPED_TRACE(std::to_string(first) + " before the first end, " + std::to_string(second) +
                   " before the second");
      // "alpha" starts `first` bytes before the first block's end, "omega"
      // `second` bytes before the second's.
      std::string bytes(blockbytes - first, ' ');
      bytes += "alpha beta";
      bytes.resize(2 * blockbytes - carried - second, ' ');
      bytes += "omega last";
      EXPECT_EQ((words{"alpha", "beta", "omega", "last"}), tokensof(bytes, true));
    }
  }
  const std::string longtoken(3 * blockbytes + 7, 'q');
  EXPECT_EQ((words{"x", longtoken, "y"}), tokensof("x " + longtoken + "\ny"));
  EXPECT_EQ((words{longtoken}), tokensof(longtoken));
}

// The kinds of one group, lowered in place, as a set of the table
// classifies it. AVX2's classify is built for AVX2 itself and called here,
// where this processor has it, not inlined.
template <class Set>
groupkinds classifywith(unsigned char* group) {
  if constexpr (Set::built) {
    return Set::template classify<true>(group);
  } else {
    std::abort();  // never among the runnable sets
  }
}
template <class... Sets>
groupkinds kindsof(setlist<Sets...>, instructionset how, unsigned char* group) {
  groupkinds (*const classify[])(unsigned char*) = {&classifywith<Sets>...};
  return classify[how.place](group);
}

// Each classification tests byte ranges or reads the tables; for every byte
// value it must say what the tables say, at every place of a group of 64,
// and lower the bytes as lowertable does.
TEST(Groupkinds, AgreeWithTheTablesOnEveryByte) {
  for (const instructionset how : runnable) {
    SCOPED_TRACE(nameof(how));
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(b);
      const auto byte = static_cast<unsigned char>(b);
      for (unsigned place = 0; place < 64; ++place) {
        // The byte at one place, among letters to lower.
        unsigned char group[64];
        std::fill(std::begin(group), std::end(group), 'Q');
        group[place] = byte;
        const groupkinds kinds = kindsof(instructionsets{}, how, group);
        const std::uint64_t bit = std::uint64_t{1} << place;
        ASSERT_EQ(kindtable[byte] == separatorbyte ? bit : 0, kinds.separators);
        ASSERT_EQ(kindtable[byte] == spacebyte ? bit : 0, kinds.spaces);
        ASSERT_EQ(byte == hyphen ? bit : 0, kinds.hyphens);
        for (unsigned k = 0; k < 64; ++k) {
          ASSERT_EQ(k == place ? lowertable[byte] : 'q', group[k]) << k;
        }
      }
    }
  }
}

// The group form of the rules against their token form, on groups made of
// tokens of every size around shortestword: the long-enough mask marks the
// tokens of shortestword bytes or more, a group holds no more of them than
// mostlongtokens says, and firsthalves finds a token ending in a hyphen that
// is not hyphens alone.
TEST(Grouprules, FollowTheRulesForEachToken) {
  std::mt19937 rng(35);
  std::uniform_int_distribution<std::size_t> sizes(1, shortestword + 2), gaps(1, 2), kinds(0, 3);
  std::size_t most = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    SCOPED_TRACE(trial);
    // Tokens from place 0 on; the last may run on past the group.
    std::string group;
    std::vector<std::size_t> starts;
    while (group.size() < 64) {
      starts.push_back(group.size());
      std::string token(trial % 7 == 0 ? shortestword : sizes(rng), 'w');
      const std::size_t kind = kinds(rng);
      if (kind == 1) token.back() = '-';
      if (kind == 2) token.assign(token.size(), '-');
      group += token + std::string(trial % 7 == 0 ? 1 : gaps(rng), ' ');
    }
    const bool runson = group[63] != ' ';
    group.resize(64);
    std::uint64_t inword = 0, begins = 0, hyphens = 0;
    for (unsigned k = 0; k < 64; ++k) {
      inword |= std::uint64_t{group[k] != ' '} << k;
      hyphens |= std::uint64_t{group[k] == '-'} << k;
    }
    std::uint64_t longer = 0;
    bool half = false;
    for (std::size_t t = 0; t < starts.size(); ++t) {
      begins |= std::uint64_t{1} << starts[t];
      const std::size_t end = std::min<std::size_t>(group.find(' ', starts[t]), 64);
      const std::string token = group.substr(starts[t], end - starts[t]);
      const bool last = t + 1 == starts.size() && runson;
      if (token.size() >= shortestword || (last && end == 64)) {
        longer |= std::uint64_t{1} << starts[t];
      }
      if (!last && token.back() == '-' && token.find_first_not_of('-') != std::string::npos) {
        half = true;
      }
    }
    ASSERT_EQ(longer, grouprules::longenough(begins, inword)) << group;
    ASSERT_EQ(half, grouprules::firsthalves(begins, inword, hyphens, 0)) << group;
    const auto count = static_cast<std::size_t>(groupbits::count(longer));
    ASSERT_LE(count, grouprules::mostlongtokens) << group;
    most = std::max(most, count);
  }
  // The bound is the least that holds: groups of tokens of shortestword
  // bytes, one separator apart, reach it.
  EXPECT_EQ(grouprules::mostlongtokens, most);
}

// Reads `text` with each splitter, handed over at most `piece` bytes at a
// time (0: as many as asked): the found count and the list must be the plain
// model's.
// With `sized`, the source tells its size (sizedsource).
void readsasthemodel(const std::string& text, std::size_t piece = 0, bool sized = false) {
  const plainresult expected = plainwordlist({text});
  for (const instructionset how : runnable) {
    SCOPED_TRACE(nameof(how));
    piecesource unsized(text, piece);
    sizedsource withsize(text);
    bytesource& source = sized ? static_cast<bytesource&>(withsize) : unsized;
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

// With every instruction set the splitter judges a group of 64 bytes whole
// where it can, leaving out the tokens shorter than shortestword by its
// masks; it must still hand over each one that matters: the second half of
// a hyphenated word, however far away and wherever in its group, and a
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

// Tokens about the longest, at every place of a group, with ordinary text
// after them: the group form of the rules settles such groups whole, and
// must refuse a token longer than longesttoken as the token form does, at
// any longest token a build has.
TEST(Scansource, RefusesATokenLongerThanTheLongestInEveryPlace) {
  std::string filler;
  for (int line = 0; line < 20; ++line) filler += "Filler words of a line\n";
  for (const std::size_t size :
       {longesttoken - 1, longesttoken, longesttoken + 1, longesttoken + 8}) {
    // Past a group's bytes no group is settled with the token in it.
    for (std::size_t shift = 0; shift < (longesttoken < 64 ? 70u : 2u); ++shift) {
      SCOPED_TRACE(std::to_string(size) + " bytes, " + std::to_string(shift) + " in");
      readsasthemodel(std::string(shift, ' ') + "Alpha " + std::string(size, 'w') + " omega\n" +
                      filler);
      readsasthemodel(std::string(shift, ' ') + std::string(size, 'W') + ". " + filler);
    }
  }
}

// A token too long for the read buffer that can never be listed is followed
// to its end without being kept; what the rules ask of it (is it found, does
// it end in a hyphen) must stay exactly what the plain model says.
TEST(Scansource, FollowsLongTokensThatCannotBeListed) {
  const std::size_t big = 12 * blockbytes;  // past the first growths of the buffer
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
       std::string(blockbytes - 7, ' ') + "Alpha" + std::string(big, '.') + "x\r\nomega"},
      // The buffer's last byte is still the token's last when it is set
      // aside; a mark there is inside once the token goes on.
      {"NUL first, a mark at the end of the first block",
       "Alpha " + nul + std::string(blockbytes - 8, 'x') + "." + std::string(big, 'x') + " omega"},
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
       std::string(blockbytes - 9, ' ') + "Alpha " + std::string(longesttoken + 5, 'W') + " z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    readsasthemodel(c.text);
    // In full blocks from the start, so that the block ends named above are
    // the real ones.
    readsasthemodel(c.text, 0, true);
  }
}

}  // namespace
