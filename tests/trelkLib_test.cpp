#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <ios>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"
#include "scratch.h"
#include "trelk.h"

namespace {

using words = std::vector<std::string>;

// Test data keeps non-ASCII bytes as escapes, so the bytes under test are visible.
std::string changed(std::string word, std::int64_t wordsize) {
  wordchanger().changeword(word.data(), wordsize);
  return word;
}
std::string changed(const std::string& word) {
  return changed(word, static_cast<std::int64_t>(word.size()));
}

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
  EXPECT_EQ("abC.", changed("ABC.", 2));
  EXPECT_EQ("ABC.", changed("ABC.", 0));
  EXPECT_EQ("ABC.", changed("ABC.", -1));
}

TEST(Testword, FindsASpaceWithinTheGivenBytes) {
  const wordchanger w;
  EXPECT_TRUE(w.testword("hello ", 6));
  EXPECT_FALSE(w.testword("hello ", 5));
  EXPECT_TRUE(w.testword(" x", 2));
  EXPECT_FALSE(w.testword("a\0b", 3));  // NUL is no space
  EXPECT_FALSE(w.testword(" ", 0));
  EXPECT_FALSE(w.testword(" ", -4));
}

TEST(Acceptwords, AppliesTheWordRules) {
  struct Case {
    const char* name;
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
      {"spaced dash drops the next token", {"-", "gone", "--", "away", "kept"}, {"kept"}},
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
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.dict, acceptwords(c.txt));
  }
}

words tokensof(const std::string& bytes) {
  std::istringstream in(bytes);
  words tokens;
  const std::int64_t count =
      readtokens(in, [&](std::string_view token) { tokens.emplace_back(token); });
  EXPECT_EQ(static_cast<std::int64_t>(tokens.size()), count);
  return tokens;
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

TEST(Eliminateduplicates, KeepsEachWordOnceInFirstOrder) {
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
    EXPECT_EQ(c.dicte, eliminateduplicates(c.dict));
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
  EXPECT_EQ((words{"other", "word"}), orderwords(set.take()));
  EXPECT_EQ(0, set.size());
}

// The set keeps words of any length and byte, and hands them over sorted
// exactly as orderwords sorts.
TEST(Wordset, KeepsEveryWordAndSortsThemAsOrderwords) {
  const std::string longword(300, 'l');            // longer than a one-byte length
  const std::string hugeword(3u << 20, 'h');       // longer than a storage chunk
  const std::string sixteen = "abcdefghijklmnop";  // the sort keys' length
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
  const sortedwords sorted = set.takeordered();
  EXPECT_EQ(orderwords(all), words(sorted.words().begin(), sorted.words().end()));
  EXPECT_EQ(0, set.size());
  EXPECT_TRUE(set.insert("again"));  // an emptied set works as a new one
}

// Many words make the table grow several times; none may get lost, and
// batches must find what single inserts put in and the other way round.
TEST(Wordset, GrowsWithoutLosingWords) {
  words all;
  for (int i = 0; i < 100000; ++i) all.push_back("w" + std::to_string(i * 7919));
  std::vector<std::string_view> views(all.begin(), all.end());
  wordset set;
  for (std::size_t i = 0; i < all.size(); i += 2) EXPECT_TRUE(set.insert(all[i]));
  set.insertmany(views.data(), views.size());
  EXPECT_EQ(100000, set.size());
  for (const std::string& word : all) ASSERT_FALSE(set.insert(word)) << word;
  // A batch with repeats and words that are never taken.
  const std::vector<std::string_view> batch = {
      "new1", "new1", "", " lead", std::string_view("\0x", 2), "new2", "w0"};
  set.insertmany(batch.data(), batch.size());
  EXPECT_EQ(100002, set.size());
  words expected = all;
  expected.push_back("new1");
  expected.push_back("new2");
  EXPECT_EQ(orderwords(expected), orderwords(set.take()));
}

// From some tens of thousands of words on, sorting is shared between two
// threads at a bucket of the first byte. Sets of every size around that
// point, with the words spread over many first bytes or all in one bucket,
// and with long shared beginnings (ties of the sort key), must come out as
// orderwords sorts them.
TEST(Wordset, SortsBigSetsAsOrderwords) {
  struct sortcase {
    const char* name;
    int count;
    std::string head;  // put before every word
  };
  const sortcase cases[] = {
      {"below the shared sort", 32767, ""},
      {"at the shared sort", 32768, ""},
      {"above the shared sort", 50000, ""},
      {"one first byte", 40000, "q"},
      {"one long beginning", 40000, "\xc3\xa4quivalenzklassen"},
  };
  for (const sortcase& c : cases) {
    SCOPED_TRACE(c.name);
    words all;
    std::uint64_t x = 0x9e3779b97f4a7c15u;
    for (int i = 0; i < c.count; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::string word = c.head;
      // Bytes from the whole range but NUL and space, first bytes skewed
      // towards a few values as a language's are.
      const int length = 4 + static_cast<int>(x % 13);
      for (int k = 0; k < length; ++k) {
        const auto b = static_cast<unsigned>(x >> (4 * (k % 14)));
        word += static_cast<char>(k == 0 && b % 3 != 0 ? 'a' + b % 5 : 33 + b % 223);
      }
      all.push_back(word);
    }
    wordset set;
    for (const std::string& word : all) set.insert(word);
    all = orderwords(all);
    all.erase(std::unique(all.begin(), all.end()), all.end());
    ASSERT_EQ(static_cast<std::size_t>(c.count), all.size());  // on the very boundary
    const sortedwords sorted = set.takeordered();
    ASSERT_EQ(all.size(), sorted.words().size());
    EXPECT_TRUE(std::equal(all.begin(), all.end(), sorted.words().begin()));
  }
}

TEST(Wordset, MergesAnotherSet) {
  wordset one, two;
  for (const char* word : {"alpha", "beta", "gamma"}) one.insert(word);
  for (const char* word : {"gamma", "delta", "alpha", "epsilon"}) two.insert(word);
  one.merge(std::move(two));
  EXPECT_EQ(0, two.size());
  EXPECT_EQ(5, one.size());
  EXPECT_EQ((words{"alpha", "beta", "delta", "epsilon", "gamma"}), orderwords(one.take()));
}

TEST(Orderwords, SortsByUnsignedBytes) {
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
    EXPECT_EQ(c.dictsa, orderwords(c.dicte));
  }
}

TEST(Writelist, OneWordALine) {
  std::ostringstream out;
  EXPECT_TRUE(writelist(out, {"alpha", "beta", "gamma"}));
  const std::string e(listlineend);
  EXPECT_EQ("alpha" + e + "beta" + e + "gamma" + e, out.str());

  std::ostringstream none;
  EXPECT_TRUE(writelist(none, {}));
  EXPECT_EQ("", none.str());
}

// A stream buffer that takes `room` bytes and then fails, like a full disk.
class fullbuf : public std::streambuf {
 public:
  explicit fullbuf(std::size_t room) : room_(room) {}

 protected:
  int_type overflow(int_type c) override {
    if (room_ == 0 || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
    --room_;
    return c;
  }

 private:
  std::size_t room_;
};

TEST(Writelist, ReportsAFailedStream) {
  for (std::size_t room : {0u, 3u, 11u}) {
    SCOPED_TRACE(room);
    fullbuf buf(room);
    std::ostream out(&buf);
    EXPECT_FALSE(writelist(out, {"alpha", "beta", "gamma"}));
  }
}

TEST(Readanswer, TakesTheLineWithoutItsEnd) {
  struct Case {
    std::string typed, answer;
  };
  const Case cases[] = {
      {"book.txt\nmore\n", "book.txt"},
      {"book.txt\r\n", "book.txt"},
      {"  my book.txt \n", "  my book.txt "},
      {"two\r\r\n", "two\r"},
      {"\n", ""},
      {"no line end", "no line end"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::istringstream in(c.typed);
    std::ostringstream out;
    EXPECT_EQ(c.answer, readanswer(in, out));
  }
}

class Savelist : public scratch {};

TEST_F(Savelist, WritesAndReplacesTheFile) {
  std::string err;
  ASSERT_TRUE(savelist(path("wordlist.txt"), {"alpha", "beta"}, &err)) << err;
  const std::string e(listlineend);
  EXPECT_EQ("alpha" + e + "beta" + e, read("wordlist.txt"));

  ASSERT_TRUE(savelist(path("wordlist.txt"), {}, &err)) << err;
  EXPECT_EQ("", read("wordlist.txt"));
  EXPECT_EQ(words{"wordlist.txt"}, listing());
}

TEST_F(Savelist, LeavesEverythingAsItWasWhenItFails) {
  std::string err;
  // A folder where the list should go: the rename fails.
  std::filesystem::create_directory(path("wordlist.txt"));
  write("wordlist.txt/keep", "mine");
  EXPECT_FALSE(savelist(path("wordlist.txt"), {"alpha"}, &err));
  EXPECT_FALSE(err.empty());
  EXPECT_EQ("mine", read("wordlist.txt/keep"));
  EXPECT_EQ(words{"wordlist.txt"}, listing());

  // A folder where the temporary file should go: it is not ours to remove.
  std::filesystem::create_directory(path("list.txt.tmp"));
  write("list.txt", "old\n");
  err.clear();
  EXPECT_FALSE(savelist(path("list.txt"), {"alpha"}, &err));
  EXPECT_FALSE(err.empty());
  EXPECT_EQ("old\n", read("list.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(path("list.txt.tmp")));

  // A folder that does not exist.
  err.clear();
  EXPECT_FALSE(savelist(path("nowhere/wordlist.txt"), {"alpha"}, &err));
  EXPECT_FALSE(err.empty());
}

TEST_F(Savelist, ReplacesAStaleTemporaryFile) {
  write("wordlist.txt.tmp", "half a list from a run that was killed");
  std::string err;
  ASSERT_TRUE(savelist(path("wordlist.txt"), {"alpha"}, &err)) << err;
  EXPECT_EQ(words{"wordlist.txt"}, listing());

  // A link at the temporary name is removed, never written through.
  write("other.txt", "someone else's file");
  std::error_code ec;
  if (onwindows) {
    // Windows makes symbolic links only with a privilege, and Wine not at
    // all; a hard link would be written through just the same.
    std::filesystem::create_hard_link(path("other.txt"), path("wordlist.txt.tmp"), ec);
  } else {
    std::filesystem::create_symlink(path("other.txt"), path("wordlist.txt.tmp"), ec);
  }
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_TRUE(savelist(path("wordlist.txt"), {"beta"}, &err)) << err;
  EXPECT_EQ("someone else's file", read("other.txt"));
  EXPECT_EQ("beta" + std::string(listlineend), read("wordlist.txt"));
  EXPECT_EQ((words{"other.txt", "wordlist.txt"}), listing());
}

// A stream buffer over `bytes` that delivers the first `good` of them and then
// fails, the way a file buffer reports a disk's read error: by throwing.
class failingbuf : public std::streambuf {
 public:
  failingbuf(std::string bytes, std::size_t good) : bytes_(std::move(bytes)) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + std::min(good, bytes_.size()));
  }

 protected:
  int_type underflow() override {
    if (gptr() == bytes_.data() + bytes_.size()) return traits_type::eof();
    throw std::ios_base::failure("read error");
  }

 private:
  std::string bytes_;
};

TEST(Readwords, TellsAReadErrorFromTheEnd) {
  const std::size_t block = 1 << 20;
  const std::string text = "Alpha " + std::string(block, ' ') + "beta gamma delta";
  struct Case {
    std::size_t good;
    readresult result;
  };
  const Case cases[] = {
      {0, readresult::failed},
      {5, readresult::failed},
      {block + 10, readresult::failed},  // after a whole block of words
      {text.size(), readresult::ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.good);
    failingbuf buf(text, c.good);
    std::istream in(&buf);
    wordcount count;
    std::string err;
    EXPECT_EQ(c.result, readwords(in, count, &err));
    EXPECT_EQ(c.result == readresult::failed, !err.empty());
  }
}

class Readwordfile : public scratch {};

TEST_F(Readwordfile, CountsAcceptedAndDistinctWords) {
  write("book.txt", "\xEF\xBB\xBFThe Garden, the garden; THE GARDEN. Its gate-\nway was old.");
  wordcount count;
  std::string err;
  ASSERT_EQ(readresult::ok, readwordfile(path("book.txt"), count, &err));
  EXPECT_EQ(3, count.found);  // the three gardens; "The", "Its", "was", "old." are short
  EXPECT_EQ(words{"garden"}, orderwords(count.dicte.take()));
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
    wordcount count;
    std::string err;
    EXPECT_EQ(readresult::missing, readwordfile(path(name), count, &err));
  }
  // One token passes even when it is no word.
  write("one.txt", "I");
  wordcount count;
  std::string err;
  EXPECT_EQ(readresult::ok, readwordfile(path("one.txt"), count, &err));
  EXPECT_EQ(0, count.found);
}

}  // namespace

// A write or a read that fails at any byte at all is reported, never taken
// for success or for the end of the file.
TEST(Writelist, ReportsAFailureAtEveryByte) {
  const words list = {"alpha", "beta", "\xc3\xa4pfel"};
  std::size_t total = 0;
  for (const std::string& word : list) total += word.size() + listlineend.size();
  for (std::size_t room = 0; room <= total; ++room) {
    SCOPED_TRACE(room);
    fullbuf buf(room);
    std::ostream out(&buf);
    EXPECT_EQ(room == total, writelist(out, list));
  }
}

TEST(Readwords, ReportsAReadErrorAtEveryByte) {
  const std::string text = "\xEF\xBB\xBFWord, more-\nwords  here\r\n";
  for (std::size_t good = 0; good <= text.size(); ++good) {
    SCOPED_TRACE(good);
    failingbuf buf(text + "x", good);  // the byte after `good` fails
    std::istream in(&buf);
    wordcount count;
    std::string err;
    EXPECT_EQ(readresult::failed, readwords(in, count, &err));
    EXPECT_FALSE(err.empty());
  }
}
