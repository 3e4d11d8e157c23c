// The pipeline the dialogue runs, checked against the plain model of the word
// rules on random files, large enough to cross the reader's block boundaries.

#include <random>
#include <string>
#include <vector>

#include "plainmodel.h"
#include "scratch.h"
#include "trelk.h"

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

    wordcount count;
    for (std::size_t f = 0; f < files.size(); ++f) {
      const std::string name = "file" + std::to_string(f);
      write(name, files[f]);
      std::string err;
      EXPECT_NE(readresult::failed, readwordfile(path(name), count, &err)) << err;
    }
    const plainresult expected = plainwordlist(files);
    EXPECT_EQ(expected.found, count.found);
    EXPECT_EQ(expected.words, orderwords(count.dicte.take()));
  }
}

}  // namespace
