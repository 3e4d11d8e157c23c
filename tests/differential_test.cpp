// The pipeline the dialogue runs, checked against the plain model of the word
// rules on random files, large enough to cross the reader's block boundaries.

#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "plainmodel.h"
#include "runnablesets.h"
#include "savelist.h"
#include "scratch.h"
#include "streamsource.h"
#include "wordfiles.h"
#include "wordlists.h"

namespace {

// Random text drawn mostly from the bytes the rules care about.
std::string randomtext(std::mt19937& rng, std::size_t size) {
  static const std::vector<std::string> pieces = {"a",
                                                  "e",
                                                  "k",
                                                  "z",
                                                  "A",
                                                  "Q",
                                                  "Z",
                                                  " ",
                                                  " ",
                                                  " ",
                                                  "\n",
                                                  "\r\n",
                                                  "\t",
                                                  "\v",
                                                  "\f",
                                                  "-",
                                                  "-\n",
                                                  ".",
                                                  ",",
                                                  "'",
                                                  "~",
                                                  "0",
                                                  "7",
                                                  "@",
                                                  "[",
                                                  "`",
                                                  "{",
                                                  "\x7f",
                                                  std::string("\0", 1),
                                                  "\xc3",
                                                  "\xa4",
                                                  "\x80",
                                                  "\xff",
                                                  "\xEF\xBB\xBF",
                                                  "word",
                                                  "Word",
                                                  "WORD",
                                                  "words",
                                                  "hyphen-\nated",
                                                  "\x1a"};
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::string text;
  while (text.size() < size) {
    text += pieces[pick(rng)];
  }
  return text;
}

// Where a reader that cuts a file in parts could go wrong: each spot is put
// where a cut is looked for, inside a file of ordinary text.
struct hardspot {
  const char* name;
  std::string bytes;
};
const hardspot hardspots[] = {
    {"a word broken across the cut", " exam-\nple Stays "},
    {"a run of dashes", " - - - - - - - Kept? dropped-\r\nhalf -- gone next "},
    {"dashes without space", std::string(5000, '-') + " " + std::string(3000, '-')},
    {"hyphenated tokens only", " a- b- c- d- e- f- g- h- i- j- k- l- m- n- o- p- "},
    {"dashes beside broken words", " a- -- Bees -- c- - Stays -\n- Kept --- x-- dropped Last "},
    {"a token longer than the search for a cut", " " + std::string(300000, 'Q') + ". "},
    {"no separator for a while", std::string(70000, 'x') + "-"},
    {"line ends", "\r\n\r\n\t\v\fWords\r\nmore\r\n"},
    {"a byte-order mark at the cut", " \xEF\xBB\xBFword \xEF\xBB\xBF "},
};

class Differential : public scratch {};

TEST_F(Differential, PipelineMatchesThePlainModel) {
  std::mt19937 rng(20261215);
  std::uniform_int_distribution<std::size_t> small(0, 400);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    // Now and then a file of a few blocks, so tokens straddle block ends.
    const std::size_t size = trial % 50 == 0 ? (3u << 20) + small(rng) : small(rng);
    std::vector<std::string> files = {randomtext(rng, size)};
    if (trial % 2 == 1) files.push_back(randomtext(rng, small(rng)));
    if (trial % 7 == 0) files[0].insert(0, "\xEF\xBB\xBF");

    const plainresult expected = plainwordlist(files);
    for (std::size_t f = 0; f < files.size(); ++f) write("file" + std::to_string(f), files[f]);
    // The program's own way, by file, and each splitter on its own.
    const auto check = [&](wordstore& count) {
      EXPECT_EQ(expected.found, count.found());
      const sortedwords sorted = count.takeordered();
      EXPECT_EQ(expected.words, listof(sorted));
    };
    wordstore count;
    for (std::size_t f = 0; f < files.size(); ++f) {
      std::string err;
      EXPECT_NE(readresult::failed, readwordfile(path("file" + std::to_string(f)), count, &err))
          << err;
    }
    check(count);
    for (const instructionset how : runnablesets()) {
      SCOPED_TRACE(nameof(how));
      wordstore bysplitter;
      for (const std::string& file : files) {
        std::istringstream in(file);
        streamsource source(in);
        std::string err;
        EXPECT_NE(readresult::failed, readwords(source, bysplitter, &err, how)) << err;
      }
      check(bysplitter);
    }
  }
}

// Big files are read in parts at once; on two threads, cut near the middle.
// Each case puts a hard spot right there, inside a file of ordinary text,
// and the result must be the plain model's, also once sorted and written.
TEST_F(Differential, FilesReadInTwoPartsMatchThePlainModel) {
  std::mt19937 rng(4242);
  std::string filler;
  while (filler.size() < (5u << 20) / 2) {
    filler += randomtext(rng, 200) + " Common words, again and AGAIN.\n";
  }
  for (const hardspot& spot : hardspots) {
    SCOPED_TRACE(spot.name);
    // The cut is looked for from the middle on, so the spot starts a little
    // before it and reaches past it.
    const std::size_t half = filler.size() - spot.bytes.size() / 2 - 3;
    const std::string text = "\xEF\xBB\xBF" + filler.substr(0, half) + spot.bytes + filler;
    write("big.txt", text);
    wordstore count;
    std::string err;
    readplan plan;
    plan.threads = 2;  // also where the machine has one core
    ASSERT_EQ(readresult::ok, readwordfile(path("big.txt"), count, &err, {}, plan)) << err;
    const plainresult expected = plainwordlist({text});
    EXPECT_EQ(expected.found, count.found());
    EXPECT_EQ(static_cast<std::int64_t>(expected.words.size()), count.size());
    const sortedwords sorted = count.takeordered();
    EXPECT_EQ(expected.words, listof(sorted));
    std::string list;
    for (const std::string& word : expected.words) list += word + std::string(listlineend);
    std::ostringstream out;
    EXPECT_TRUE(writelist(out, sorted));
    EXPECT_EQ(list, out.str());
  }
}

// Big files are read on every core into the store's partitions, cut into a
// part a thread. Whatever the number of threads, and whichever file comes
// first (the words read later find theirs), the list is the plain model's. The hard spots stand
// where each number of threads cuts: at every 24th of the file.
TEST_F(Differential, FilesReadOnAnyNumberOfThreadsMatchThePlainModel) {
  std::mt19937 rng(2412);
  // Enough distinct words that every partition's table grows a few times.
  std::string big = "\xEF\xBB\xBF";
  std::size_t distinct = 0;
  for (std::size_t k = 1; k <= 24; ++k) {
    const std::size_t at = (5u << 20) * k / 24;
    while (big.size() + 40 < at) {
      big += randomtext(rng, 100) + " Common words, again.\n";
      for (int w = 0; w < 8; ++w, ++distinct) {
        std::string word = "w";
        for (std::size_t n = distinct; n > 0; n /= 26) word += static_cast<char>('a' + n % 26);
        big += word + " ";
      }
    }
    big += hardspots[k % std::size(hardspots)].bytes;
  }
  const std::string small = "Zebra apple Common MANGO words dropped-\nhalf";
  write("big.txt", big);
  write("small.txt", small);
  const std::vector<std::vector<std::string>> orders = {
      {"big.txt"}, {"small.txt", "big.txt"}, {"big.txt", "small.txt"}, {"big.txt", "big.txt"}};
  for (const std::vector<std::string>& order : orders) {
    std::vector<std::string> texts;
    for (const std::string& name : order) texts.push_back(name == "big.txt" ? big : small);
    const plainresult expected = plainwordlist(texts);
    for (const int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(order.front() + " first, " + std::to_string(order.size()) + " files, " +
                   std::to_string(threads) + " threads");
      readplan plan;
      plan.threads = threads;
      plan.parallelbytes = 1 << 20;
      plan.roundbytes = 64 << 10;  // many meetings
      wordstore count;
      for (const std::string& name : order) {
        std::string err;
        ASSERT_EQ(readresult::ok, readwordfile(path(name), count, &err, {}, plan)) << err;
      }
      EXPECT_EQ(expected.found, count.found());
      EXPECT_EQ(static_cast<std::int64_t>(expected.words.size()), count.size());
      const sortedwords sorted = count.takeordered(threads);
      EXPECT_EQ(expected.words, listof(sorted));
    }
  }
}

}  // namespace
