// Console input: what a Windows console hands over as UTF-16 must reach the
// dialogue as the same UTF-8 bytes a pipe or a file would bring.

#include "console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <istream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialogue.h"
#include "platform.h"
#include "scratch.h"
#include "wordfiles.h"

namespace {

// A console that hands over one chunk of units per read, as typing does; a
// chunk larger than the reader's room comes over in parts.
utf16inbuf::reader typed(std::vector<std::u16string> chunks) {
  auto left = std::make_shared<std::vector<std::u16string>>(chunks.rbegin(), chunks.rend());
  return [left](char16_t* units, std::size_t room) -> std::size_t {
    if (left->empty()) return 0;
    std::u16string& chunk = left->back();
    const std::size_t n = std::min(room, chunk.size());
    std::copy(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n), units);
    chunk.erase(0, n);
    if (chunk.empty()) left->pop_back();
    return n;
  };
}

std::string bytesof(std::vector<std::u16string> chunks) {
  utf16inbuf buf(typed(std::move(chunks)));
  return std::string(std::istreambuf_iterator<char>(&buf), {});
}

TEST(Utf16inbuf, YieldsUtf8) {
  struct Case {
    const char* name;
    std::vector<std::u16string> chunks;
    std::string bytes;
  };
  const Case cases[] = {
      {"ASCII, line end CR LF", {u"book.txt\r\n"}, "book.txt\n"},
      {"two bytes",
       {u"Gr\u00fc\u00dfe.txt\r\n"},
       "Gr\xc3\xbc\xc3\x9f"
       "e.txt\n"},
      {"three bytes", {u"\u20ac \u0800 \uffff"}, "\xe2\x82\xac \xe0\xa0\x80 \xef\xbf\xbf"},
      {"two-byte edges", {u"\u007f\u0080\u07ff"}, "\x7f\xc2\x80\xdf\xbf"},
      {"surrogate pair", {u"\U0001F600!"}, "\xf0\x9f\x98\x80!"},
      {"surrogate pair split by a read", {u"a\xd83d", u"\xde00z"}, "a\xf0\x9f\x98\x80z"},
      {"highest character", {u"\U0010FFFF"}, "\xf4\x8f\xbf\xbf"},
      {"high surrogate alone", {u"a\xd83dz"}, "a\xef\xbf\xbdz"},
      {"high surrogate at the end", {u"a\xd83d"}, "a\xef\xbf\xbd"},
      {"low surrogate alone", {u"a\xde00z"}, "a\xef\xbf\xbdz"},
      {"two high surrogates", {u"\xd83d\xd83d\xde00"}, "\xef\xbf\xbd\xf0\x9f\x98\x80"},
      {"CR LF split by a read", {u"c\r", u"\nc\r\n"}, "c\nc\n"},
      {"CR alone stays", {u"a\rb\r"}, "a\rb\r"},
      {"CR CR LF", {u"two\r\r\n"}, "two\r\n"},
      {"Ctrl-Z ends the input", {u"c\r\n\x1a", u"more\r\n"}, "c\n"},
      {"Ctrl-Z inside a line",
       {u"ab\x1a"
        u"cd"},
       "ab"},
      {"NUL passes", {std::u16string(u"a\0b", 3)}, std::string("a\0b", 3)},
      {"empty reads end the input", {u"", u"after"}, ""},
      {"nothing typed", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.bytes, bytesof(c.chunks));
  }
}

// Long input crosses the buffer's own reads.
TEST(Utf16inbuf, KeepsLongLinesWhole) {
  std::u16string line;
  std::string bytes;
  for (int i = 0; i < 3000; ++i) {
    line += u"\u00e4\U0001F600";
    bytes += "\xc3\xa4\xf0\x9f\x98\x80";
  }
  // Compared whole, but not printed whole.
  const std::string got = bytesof({line + u"\r\n"});
  EXPECT_TRUE(bytes + "\n" == got) << "got " << got.size() << " bytes";
}

class Console : public scratch {};

// A whole run typed at a console: the answers and the waits read as before,
// and a name typed with letters beyond ASCII opens the file of that name.
TEST_F(Console, RunsTheDialogueFromTypedUtf16) {
  write(
      "Gr\xc3\xbc\xc3\x9f"
      "e.txt",
      "Viele Gr\xc3\xbc\xc3\x9f"
      "e aus Wien");
  utf16inbuf buf(typed({u"Gr\u00fc\u00dfe.txt\r\n", u"\r\n", u"c\r\n", u"c\r\n"}));
  std::istream in(&buf);
  std::ostringstream out;
  EXPECT_EQ(0, rundialogue(in, out, root_));
  const std::string e(listlineend);
  EXPECT_EQ(
      "gr\xc3\xbc\xc3\x9f"
      "e" +
          e + "viele" + e + "wien" + e,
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

}  // namespace
