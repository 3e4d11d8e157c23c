// The word rules: cleaning a token and accepting it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bytetables.h"
#include "onetoken.h"
#include "trelk.h"

namespace {

using words = std::vector<std::string>;

// Test data keeps non-ASCII bytes as escapes, so the bytes under test are visible.
std::string changed(std::string word, std::int64_t wordsize) {
  // The word is a copy taken by value, so changeword can rewrite its bytes in place while the
  // caller's string stays as it was.
  wordchanger().changeword(word.data(), wordsize);
  return word;
}
// Cleans the whole word. The count comes from size(), not from a search for a NUL, so "a\0B" is
// cleaned past its NUL up to the B.
std::string changed(const std::string& word) {
  return changed(word, static_cast<std::int64_t>(word.size()));
}

// One byte in gives one byte out: ASCII capitals are lowered, other ASCII that is no letter
// becomes a space except NUL, and bytes from 0x80 up stay. A mark therefore leaves a space behind
// and never shortens the word.
TEST(Changeword, CleansEachByte) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Hello,", "hello "},
      {"don't", "don t"},
      {"1984", "    "},
      {"Gr\xc3\xbc\xc3\x9f"
       "e",
       "gr\xc3\xbc\xc3\x9f"
       "e"},
      {"\xc3\x84PFEL", "\xc3\x84pfel"},  // UTF-8 capitals keep their case
      {"a_b", "a b"},
      {"x~y", "x y"},
      {std::string("a\0B", 3), std::string("a\0b", 3)},  // NUL stays
      {"@AZ[`az{", " az  az "},                          // the edges of both alphabets
      {"\x01\x1f !/:\\]^\x7f", "          "},
      {"\x80\xbf\xc0\xff", "\x80\xbf\xc0\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.out, changed(c.in));
  }
}

TEST(Changeword, TouchesOnlyTheGivenBytes) {
  // Only A and B lie within the count of 2; the C and the full stop would both change if the count
  // were overrun.
  EXPECT_EQ("abC.", changed("ABC.", 2));
  EXPECT_EQ("ABC.", changed("ABC.", 0));
  // The count is signed, and a negative one must touch nothing, just as 0 does.
  EXPECT_EQ("ABC.", changed("ABC.", -1));
}

TEST(Testword, FindsASpaceWithinTheGivenBytes) {
  const wordchanger w;
  EXPECT_TRUE(w.testword("hello ", 6));
  // The space is at index 5, just outside the first five bytes.
  EXPECT_FALSE(w.testword("hello ", 5));
  EXPECT_TRUE(w.testword(" x", 2));
  EXPECT_FALSE(w.testword("a\0b", 3));  // NUL is no space
  EXPECT_FALSE(w.testword(" ", 0));
  EXPECT_FALSE(w.testword(" ", -4));
}

TEST(Acceptwords, AppliesTheWordRules) {
  struct Case {
    const char* name;
    // The tokens as they stand in the text, and the words accepted from them. The shortest length
    // counts after the trim ("cat." leaves three bytes and is refused), the longest before it:
    // longesttoken letters and a full stop are refused too.
    words txt, dict;
  };
  const Case cases[] = {
      {"capitals lowered", {"Hello", "WORLD"}, {"hello", "world"}},
      {"one trailing mark trimmed", {"Word,", "word1", "Word~"}, {"word", "word", "word"}},
      {"two trailing marks", {"Word.,"}, {}},
      {"three bytes after the trim", {"cat.", "abc", "ab"}, {}},
      {"four bytes is enough", {"abcd", "Four!"}, {"abcd", "four"}},
      {"punctuation inside", {"(word)", "don't", "well-known", "e-mail", "x2yz"}, {}},
      {"tilde is punctuation", {"abcde~XY", "abcd.~xy", "~word"}, {}},
      {"hyphen break drops both halves", {"exam-", "ple", "Next"}, {"next"}},
      {"hyphen drops a long second half", {"sun-", "flowers", "bloom"}, {"bloom"}},
      {"a spaced dash is punctuation",
       {"-", "Hello,", "--", "world", "---", "more"},
       {"hello", "world", "more"}},
      {"a dash after a first half is its second half", {"exam-", "--", "next"}, {"next"}},
      {"a first half after a dash", {"--", "sun-", "flowers", "bloom"}, {"bloom"}},
      {"hyphens with anything else are no dash",
       {"-word-", "gone", ".-", "gone", "(--", "gone", "-x-", "gone", "kept"},
       {"kept"}},
      {"the rule does not chain", {"abc-", "def-", "ghij"}, {"ghij"}},
      {"hyphen on the last token", {"alpha", "last-"}, {"alpha"}},
      {"UTF-8 letters pass untouched",
       {"\xc3\x84RGER",
        "gr\xc3\xbc\xc3\x9f"
        "e"},
       {"\xc3\x84rger",
        "gr\xc3\xbc\xc3\x9f"
        "e"}},
      {"length counts bytes",
       {"\xd0\xb4\xd0\xb0", "\xc3\xa9t\xc3\xa9"},
       {"\xd0\xb4\xd0\xb0", "\xc3\xa9t\xc3\xa9"}},
      {"NUL is kept", {std::string("ab\0d", 4)}, {std::string("ab\0d", 4)}},
      {"duplicates kept", {"Word", "word", "WORD."}, {"word", "word", "word"}},
      {"no word is longer than a mebibyte",
       {std::string(longesttoken, 'L'), std::string(longesttoken + 1, 'x'),
        std::string(longesttoken, 'x') + ".", "tail"},
       {std::string(longesttoken, 'l'), "tail"}},
      {"a too long token still drops the next", {std::string(longesttoken, 'x') + "-", "gone"}, {}},
      {"a too long dash is still a dash", {std::string(longesttoken + 1, '-'), "kept"}, {"kept"}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole vectors are compared, so the words must also keep the order of their tokens, with
    // duplicates in place.
    EXPECT_EQ(c.dict, acceptwords(c.txt));
  }
}

// The one cleaning rule and the tables made from it agree on every byte:
// what the scanner counts as a separator, a would-be space or a word byte,
// and how it lowers, is what changeword does.
TEST(Bytetables, FollowChangewordForEveryByte) {
  const wordchanger w;
  // An int counter, because an unsigned char would wrap from 255 to 0 and the loop would never
  // end.
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    char c = static_cast<char>(b);
    w.changeword(&c, 1);
    // Where char is signed, byte 0xC3 would read as -61 and never equal its table entry of 195.
    const auto cleaned = static_cast<unsigned char>(c);
    // The cleaned byte cannot tell a separator from a mark, as both may end up as a space, so the
    // six separators are spelled out here.
    const bool separator =
        b == ' ' || b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r';
    EXPECT_EQ(separator, isseparator(static_cast<unsigned char>(b)));
    // The separator test comes first: ' ' also cleans to a space and would otherwise count as
    // spacebyte. So ' ' is separatorbyte, '1' is spacebyte and 'A' is wordbyte.
    const unsigned char kind = separator ? separatorbyte : cleaned == ' ' ? spacebyte : wordbyte;
    EXPECT_EQ(kind, kindtable[static_cast<std::size_t>(b)]);
    // The table lowers but does not blank: 'A' (65) gives 97, while '1', which changeword turns
    // into a space, stays 49.
    EXPECT_EQ(cleaned == ' ' ? b : cleaned, lowertable[static_cast<std::size_t>(b)]);
  }
}

}  // namespace
