// The pipeline the dialogue runs, checked against the plain model of the word
// rules on random files, large enough to cross the reader's block boundaries.

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "plainmodel.h"
#include "scratch.h"
#include "wordfiles.h"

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
    const auto check = [&](wordcount& count) {
      EXPECT_EQ(expected.found, count.found);
      const sortedwords sorted = count.takeordered();
      EXPECT_EQ(expected.words,
                std::vector<std::string>(sorted.words().begin(), sorted.words().end()));
    };
    wordcount count;
    for (std::size_t f = 0; f < files.size(); ++f) {
      std::string err;
      EXPECT_NE(readresult::failed, readwordfile(path("file" + std::to_string(f)), count, &err))
          << err;
    }
    check(count);
    for (const scanner how : {scanner::plain, fastscanner}) {
      SCOPED_TRACE(static_cast<int>(how));
      wordcount bysplitter;
      for (const std::string& file : files) {
        std::istringstream in(file);
        std::string err;
        EXPECT_NE(readresult::failed, readwords(in, bysplitter, &err, how)) << err;
      }
      check(bysplitter);
    }
  }
}

// Big files are read in two parts at once, cut near the middle. Each case
// puts a hard spot right there, inside a file of ordinary text, and the
// result must be the plain model's, also once sorted and written.
TEST_F(Differential, FilesReadInTwoPartsMatchThePlainModel) {
  std::mt19937 rng(4242);
  std::string filler;
  while (filler.size() < (5u << 20) / 2) {
    filler += randomtext(rng, 200) + " Common words, again and AGAIN.\n";
  }
  struct Case {
    const char* name;
    std::string middle;
  };
  const Case cases[] = {
      {"a word broken across the middle", " exam-\nple Stays "},
      {"a run of dashes", " - - - - - - - Kept? dropped-\r\nhalf -- gone next "},
      {"dashes without space", std::string(5000, '-') + " " + std::string(3000, '-')},
      {"hyphenated tokens only", " a- b- c- d- e- f- g- h- i- j- k- l- m- n- o- p- "},
      {"a token longer than the search for a cut", " " + std::string(300000, 'Q') + ". "},
      {"no separator for a while", std::string(70000, 'x') + "-"},
      {"line ends", "\r\n\r\n\t\v\fWords\r\nmore\r\n"},
      {"a byte-order mark in the middle", " \xEF\xBB\xBFword \xEF\xBB\xBF "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cut is looked for from the middle on, so the spot starts a little
    // before it and reaches past it.
    const std::size_t half = filler.size() - c.middle.size() / 2 - 3;
    const std::string text = "\xEF\xBB\xBF" + filler.substr(0, half) + c.middle + filler;
    write("big.txt", text);
    wordcount count;
    std::string err;
    ASSERT_EQ(readresult::ok, readwordfile(path("big.txt"), count, &err)) << err;
    const plainresult expected = plainwordlist({text});
    EXPECT_EQ(expected.found, count.found);
    EXPECT_EQ(static_cast<std::int64_t>(expected.words.size()), count.size());
    const sortedwords sorted = count.takeordered();
    EXPECT_EQ(expected.words,
              std::vector<std::string>(sorted.words().begin(), sorted.words().end()));
    std::string list;
    for (const std::string& word : expected.words) list += word + std::string(listlineend);
    std::ostringstream out;
    EXPECT_TRUE(writelist(out, sorted.words()));
    EXPECT_EQ(list, out.str());
  }
}

}  // namespace
