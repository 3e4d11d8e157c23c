// Console input: what a Windows console hands over as UTF-16 must reach the
// dialogue as the same UTF-8 bytes a pipe or a file would bring.

#include "console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "dialogue.h"
#include "fixturewords.h"
#include "platform.h"
#include "savelist.h"
#include "scratch.h"
#include "typedunits.h"
#include "wordfiles.h"

namespace {

// What the dialogue reads of what is typed at a console.
std::string bytesof(std::vector<std::u16string> pieces, std::size_t block = 1024) {
  utf16inbuf buf(consoletext(inpieces(std::move(pieces))), block);
  return std::string(std::istreambuf_iterator<char>(&buf), {});
}

// The decoding itself is utf16_test's; here, what a console adds to it.
TEST(Consoletext, ReadsAsTextModeInputDoes) {
  struct Case {
    const char* name;
    std::vector<std::u16string> pieces;
    std::string bytes;
  };
  const Case cases[] = {
      {"ASCII, line end CR LF", {u"book.txt\r\n"}, "book.txt\n"},
      {"letters beyond ASCII",
       {u"Gr\u00fc\u00dfe.txt\r\n"},
       "Gr\xc3\xbc\xc3\x9f"
       "e.txt\n"},
      {"surrogate pair split by a read", {u"a\xd83d", u"\xde00z\r\n"}, "a\xf0\x9f\x98\x80z\n"},
      {"CR LF split by a read", {u"c\r", u"\nc\r\n"}, "c\nc\n"},
      {"CR alone stays", {u"a\rb\r"}, "a\rb\r"},
      {"CR CR LF", {u"two\r\r\n"}, "two\r\n"},
      {"CR before Ctrl-Z", {u"c\r", u"\x1a"}, "c\r"},
      {"Ctrl-Z ends the input", {u"c\r\n\x1a", u"more\r\n"}, "c\n"},
      {"Ctrl-Z inside a line",
       {u"ab\x1a"
        u"cd"},
       "ab"},
      {"Ctrl-Z after half a pair", {u"a\xd83d\x1a"}, "a\xef\xbf\xbd"},
      {"NUL passes", {std::u16string(u"a\0b", 3)}, std::string("a\0b", 3)},
      {"empty reads end the input", {u"", u"after"}, ""},
      {"nothing typed", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.bytes, bytesof(c.pieces));
    EXPECT_EQ(c.bytes, bytesof(c.pieces, 2));
  }
}

// Long lines cross the buffer's own reads.
TEST(Consoletext, KeepsLongLinesWhole) {
  std::u16string line;
  std::string bytes;
  for (int i = 0; i < 3000; ++i) {
    line += u"\u00e4\U0001F600\r";
    bytes += "\xc3\xa4\xf0\x9f\x98\x80\r";
  }
  // Compared whole, but not printed whole.
  const std::string got = bytesof({line + u"\r\n"});
  EXPECT_TRUE(bytes + "\n" == got) << "got " << got.size() << " bytes";
}

class Console : public scratch {};

// A whole run typed at a console: the answers and the waits read as from any
// other input, and a name typed with letters beyond ASCII opens the file of that name.
TEST_F(Console, RunsTheDialogueFromTypedUtf16) {
  write(
      "Gr\xc3\xbc\xc3\x9f"
      "e.txt",
      wordof("Viele") + " " +
          wordof("Gr\xc3\xbc\xc3\x9f"
                 "e") +
          " aus " + wordof("Wien"));
  utf16inbuf buf(consoletext(inpieces({u"Gr\u00fc\u00dfe.txt\r\n", u"\r\n", u"c\r\n", u"c\r\n"})));
  std::istream in(&buf);
  std::ostringstream out;
  EXPECT_EQ(0, rundialogue(in, out, root_));
  const std::string e(listlineend);
  EXPECT_EQ(wordof("gr\xc3\xbc\xc3\x9f"
                   "e") +
                e + wordof("viele") + e + wordof("wien") + e,
            read("wordlist.txt"));
  EXPECT_NE(std::string::npos, out.str().find("3 words remain."));
}

TEST_F(Console, TypedNamesAreUtf8) {
  std::filesystem::path file;
  ASSERT_TRUE(typedpath(root_,
                        "Gr\xc3\xbc\xc3\x9f"
                        "e.txt",
                        &file));
  EXPECT_EQ(root_ / std::filesystem::u8path("Gr\xc3\xbc\xc3\x9f"
                                            "e.txt"),
            file);
  EXPECT_EQ(
      "Gr\xc3\xbc\xc3\x9f"
      "e.txt",
      file.filename().u8string());
  ASSERT_TRUE(typedpath({}, "sub dir/book.txt", &file));
  EXPECT_EQ(std::filesystem::path("sub dir") / "book.txt", file);
  // On Windows a name is UTF-16: bytes that are no UTF-8 name no file there.
  // Elsewhere a name is bytes, and these are as good as any.
  EXPECT_EQ(!onwindows, typedpath(root_, "b\xff\xfeok.txt", &file));
}

// "Copy as path" in Windows' Explorer, and a file dragged into the console
// window, give the name in double quotes; pasting often brings blanks along.
TEST_F(Console, TakesANameOutOfItsQuotesAndBlanks) {
  write("my book.txt", "Stories");
  struct Case {
    std::string typed;
    std::filesystem::path file;
  };
  const Case cases[] = {
      {"\"my book.txt\"", root_ / "my book.txt"},
      {"\"" + (root_ / "my book.txt").u8string() + "\"", root_ / "my book.txt"},
      {"\"missing.txt\"", root_ / "missing.txt"},
      {"\"\"", root_ / ""},
      // Only one pair, around the whole name, and only when the name as typed
      // names no file.
      {"\"my book.txt", root_ / "\"my book.txt"},
      {"\"\"my book.txt\"\"", root_ / "\"my book.txt\""},
      {"\"", root_ / "\""},
      // Spaces and tabs at either end go first, then the quotes; blanks
      // inside the quotes are part of the name.
      {" my book.txt", root_ / "my book.txt"},
      {"my book.txt \t", root_ / "my book.txt"},
      {" \"my book.txt\"", root_ / "my book.txt"},
      {"\t \"my book.txt\"  ", root_ / "my book.txt"},
      {"\" my book.txt \"", root_ / " my book.txt "},
      {" missing.txt ", root_ / " missing.txt "},
      {"   ", root_ / "   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::filesystem::path file;
    ASSERT_TRUE(typedpath(root_, c.typed, &file));
    EXPECT_EQ(c.file, file);
  }
  if (!onwindows) {
    // Elsewhere a name may hold quotes; a file of that name is taken first.
    write("\"odd\".txt", "Quoted");
    std::filesystem::path file;
    ASSERT_TRUE(typedpath(root_, "\"odd\".txt", &file));
    EXPECT_EQ(root_ / "\"odd\".txt", file);
    // A name with blanks that names a file is used as typed.
    write(" my book.txt", "Spaced");
    ASSERT_TRUE(typedpath(root_, " my book.txt", &file));
    EXPECT_EQ(root_ / " my book.txt", file);
  }
}

TEST(Saysyes, TakesYOrYesInAnyCaseWithBlanksAround) {
  struct Case {
    const char* answer;
    bool yes;
  };
  const Case cases[] = {
      {"y", true},      {"Y", true},         {"yes", true},   {"Yes", true},     {"YES", true},
      {"yEs", true},    {" y", true},        {"y ", true},    {"\tyes\t", true}, {"  Y  ", true},
      {"", false},      {" ", false},        {"n", false},    {"no", false},     {"ye", false},
      {"yess", false},  {"y es", false},     {"yes!", false}, {"j", false},      {"ja", false},
      {"yes\r", false}, {"\xc3\xbd", false}, {"y\n", false},  {"oui", false},    {"yy", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(c.yes, saysyes(c.answer));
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
    EXPECT_EQ(c.answer, readanswer(in, out).text);
  }
}

// A line longer than an answer's room is kept up to answerbytes and marked
// not whole; the rest of it is read and dropped, so that the next answer is
// the next line. The CR of a CR LF takes no room.
TEST(Readanswer, KeepsAnAnswersRoomAndDropsTheRest) {
  const std::string full(answerbytes, 'n');
  struct Case {
    const char* name;
    std::string typed, text;
    bool whole;
    std::string next;
  };
  const Case cases[] = {
      {"as long as an answer may be", full + "\nnext\n", full, true, "next"},
      {"as long, with CR LF", full + "\r\nnext\r\n", full, true, "next"},
      {"as long, and the input ends", full, full, true, ""},
      {"a byte longer", full + "x\nnext\n", full, false, "next"},
      {"a CR longer, with CR LF", full + "\r\r\nnext\n", full, false, "next"},
      {"a byte longer, and the input ends", full + "x", full, false, ""},
      {"many times longer", std::string(answerbytes * 20 + 5, 'm') + "\nnext\n",
       std::string(answerbytes, 'm'), false, "next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.typed);
    std::ostringstream out;
    const typedanswer first = readanswer(in, out);
    EXPECT_TRUE(first.text == c.text) << first.text.size() << " bytes kept";
    EXPECT_EQ(c.whole, first.whole);
    const typedanswer second = readanswer(in, out);
    EXPECT_EQ(c.next, second.text);
    EXPECT_TRUE(second.whole);
  }
}

}  // namespace

namespace {

// A console that takes at most `most` bytes a write and answers the writes
// numbered in `again` with "try again" and those in `refused` with a
// failure, counting from 0.
struct fakeconsole {
  std::size_t most;
  std::vector<int> again, refused;
};

// What a fakeconsole takes, in `shown`.
struct fakescreen {
  fakeconsole console;
  std::string shown;
  int calls = 0;

  screenbuf::writer writer() {
    return [this](const char* data, std::size_t size) -> std::ptrdiff_t {
      const int call = calls++;
      const auto in = [call](const std::vector<int>& numbers) {
        return std::find(numbers.begin(), numbers.end(), call) != numbers.end();
      };
      if (in(console.again)) return 0;
      if (in(console.refused)) return -1;
      const std::size_t taken = std::min(size, console.most);
      shown.append(data, taken);
      return static_cast<std::ptrdiff_t>(taken);
    };
  }
};

// Two screens, each flushed: a write that fails once must neither stop the
// stream nor hide the next screen, and a "try again" loses nothing.
TEST(Screenbuf, ShowsEveryScreenTheConsoleTakes) {
  const std::string first = "Dumping the words...\n", second = "The words could not be saved.\n";
  struct Case {
    const char* name;
    fakeconsole console;
    std::string shown;
  };
  const Case cases[] = {
      {"taken at once", {SIZE_MAX, {}, {}}, first + second},
      {"a byte at a time", {1, {}, {}}, first + second},
      {"try again at the first write", {SIZE_MAX, {0}, {}}, first + second},
      {"try again, then a few bytes, then again", {5, {0, 2}, {}}, first + second},
      {"the first screen refused", {SIZE_MAX, {}, {0}}, second},
      {"the first screen refused part-way", {4, {}, {1}}, first.substr(0, 4) + second},
      {"the second screen refused", {SIZE_MAX, {}, {1}}, first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakescreen screen = {c.console, "", 0};
    {
      screenbuf buf(screen.writer(), 64);
      std::ostream out(&buf);
      out << first << std::flush;
      out << second << std::flush;
      EXPECT_TRUE(out.good());
    }
    EXPECT_EQ(c.shown, screen.shown);
  }
}

// A console that only ever says "try again" is given up on, for that text:
// the program does not spin for ever, and the next text is tried afresh.
TEST(Screenbuf, GivesUpOnAConsoleThatNeverTakes) {
  int calls = 0;
  bool taking = false;
  std::string shown;
  screenbuf buf(
      [&](const char* data, std::size_t size) -> std::ptrdiff_t {
        ++calls;
        if (!taking) return 0;
        shown.append(data, size);
        return static_cast<std::ptrdiff_t>(size);
      },
      16);
  std::ostream out(&buf);
  out << "lost" << std::flush;
  EXPECT_LT(0, calls);
  taking = true;
  out << "shown" << std::flush;
  EXPECT_TRUE(out.good());
  EXPECT_EQ("shown", shown);
}

}  // namespace
