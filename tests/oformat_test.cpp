#include "oformat.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "screens.h"

namespace {

TEST(Md, WritesThatManyLineEnds) {
  for (int l : {-3, 0, 1, 2, 5, 20}) {
    SCOPED_TRACE(l);
    std::ostringstream out;
    md(l, out);
    EXPECT_EQ(std::string(static_cast<std::size_t>(l > 0 ? l : 0), '\n'), out.str());
  }
}

// Each case: what is typed, and what the wait leaves unread for the next answer.
TEST(Pressc, WaitsForALowerCaseC) {
  struct Case {
    const char* typed;
    const char* left;
  };
  const Case cases[] = {
      {"c\n", "\n"},                  // the line end stays for the next read
      {"abc\n", "\n"},                // anything before the 'c' is discarded
      {"cc\n", "c\n"},                // the second 'c' is left for the next wait
      {"   \n\t c\n", "\n"},          // a line of blanks is skipped
      {"C\nx\nc rest\n", " rest\n"},  // upper case does not end the wait
      {"", ""},                       // closed input ends the wait
      {"C C C", ""},                  // so does input that ends without a 'c'
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::istringstream in(c.typed);
    std::ostringstream out;
    pressc(in, out);
    EXPECT_EQ(press, out.str());
    in.clear();
    std::string rest(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(c.left, rest);
  }
}

TEST(Pressc, SecondWaitUsesALeftoverC) {
  std::istringstream in("cc\n");
  std::ostringstream out;
  pressc(in, out);
  pressc(in, out);
  EXPECT_EQ(press + press, out.str());
  std::string rest(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ("\n", rest);
}

}  // namespace
