// End-to-end: the real program in a scratch folder, its answers piped in, its
// whole screen and wordlist.txt compared byte for byte with screens.h. On
// Windows the screen must hold CR LF at every line end (see aswritten).

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixturewords.h"
#include "plainmodel.h"
#include "platform.h"
#include "scratch.h"
#include "screens.h"
#include "trelk.h"

namespace {

using words = std::vector<std::string>;

// The program's screen in the form screens.h writes it in. Text-mode
// output on Windows stores each line end as CR LF: there every LF must come as
// CR LF and no CR may stand anywhere else, so exactly the expected bytes
// pass. Anything else comes back marked, to fail the comparison and show why.
std::string aswritten(const std::string& screen) {
  if (textlineend == "\n") return screen;
  std::string text;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen.compare(i, 2, "\r\n") == 0) {
      text += '\n';
      ++i;
    } else if (screen[i] == '\r' || screen[i] == '\n') {
      return "(a line end that is not CR LF at byte " + std::to_string(i) + ")\n" + screen;
    } else {
      text += screen[i];
    }
  }
  return text;
}

class E2e : public workfolder {
 protected:
  // Runs the program in work/ with `answers` as its standard input, after the
  // shell commands in `setup`.
  result run(const std::string& answers, const std::string& setup = "") {
    write("answers", answers);
    std::string err;
    const int status =
        runredirected(exe, path("work"), path("answers"), path("screen"), setup, &err);
    EXPECT_NE(-1, status) << "the program did not end normally: " << err;
    return {status, aswritten(read("screen"))};
  }
};

const std::string book =
    "\xEF\xBB\xBF"
    "Chapter One\r\n"
    "\r\n"
    "It was a cold, cold morning. The garden-\r\n"
    "ers were out; the Garden was quiet, and 1984 copies of\r\n"
    "\"The Morning Post\" lay unread. Gr\xc3\xbc\xc3\x9f"
    "e from M\xc3\xbcnchen!\r\n";
// Accepted: chapter, cold, cold, morning, were, garden, quiet, copies, morning,
// post, unread, gr\xc3\xbc\xc3\x9f" "e, from, m\xc3\xbcnchen. "garden-" and "ers" go
// as one broken word; "One", "It", "out;", "1984" and "\"The" fail for length
// or punctuation.
const words bookwords = {"chapter",
                         "cold",
                         "copies",
                         "from",
                         "garden",
                         "gr\xc3\xbc\xc3\x9f"
                         "e",
                         "morning",
                         "m\xc3\xbcnchen",
                         "post",
                         "quiet",
                         "unread",
                         "were"};

TEST_F(E2e, MakesTheWordListOfABook) {
  put("book.txt", book);
  const result r = run("book.txt\n\nc\nc\n");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(written(14, 12), r.screen);
  EXPECT_EQ(listfile(bookwords), get("wordlist.txt"));
  EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
}

// The bundled sample, as a newcomer runs it, checked against the plain model

// The banner as the program shows it: eight lines of 70 characters, a row
// of asterisks above and below, every line between framed by '*' in its
// first and last column, and the title in the third. screens.h holds the
// same lines; this holds the frame itself, which an edited line can break
// in both places alike.
TEST_F(E2e, ShowsTheBannerInItsFrame) {
  const std::string screen = run("\nc\n").screen;
  std::vector<std::string> rows;
  for (std::size_t at = 0; rows.size() < 8 && at < screen.size();) {
    const std::size_t end = std::min(screen.find('\n', at), screen.size());
    rows.push_back(screen.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(8u, rows.size()) << screen;
  const std::string stars(70, '*');
  EXPECT_EQ(stars, rows.front());
  EXPECT_EQ(stars, rows.back());
  for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    ASSERT_EQ(70u, rows[i].size());
    EXPECT_EQ('*', rows[i].front());
    EXPECT_EQ('*', rows[i].back());
  }
  EXPECT_EQ(std::string(19, ' ') + "ORVANTIL", rows[2].substr(1, 27));
  EXPECT_EQ(banner, screen.substr(0, banner.size()));
}
// of the word rules.
TEST_F(E2e, MakesTheWordListOfTheSample) {
  std::filesystem::copy_file(ORVANTIL_SAMPLE, path("work/sample.txt"));
  const plainresult expected = plainwordlist({get("sample.txt")});
  ASSERT_GT(expected.words.size(), 50u);
  const result r = run("sample.txt\n\nc\nc\n");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(written(static_cast<int>(expected.found), static_cast<int>(expected.words.size())),
            r.screen);
  EXPECT_EQ(listfile(expected.words), get("wordlist.txt"));
}

TEST_F(E2e, MergesTheEarlierListIntoTheNewOne) {
  put("book.txt", book);
  const words earlier = wordsof({"aardvark", "zither"});
  put("wordlist.txt", listfile(earlier));
  // The earlier list is read whole and closed before it is replaced; its first
  // word, the smallest, is kept. (The book's words are bookwords at the
  // program's sizes, as MakesTheWordListOfABook shows.)
  const plainresult fromthebook = plainwordlist({book});
  const result r = run("book.txt\ny\nwordlist.txt\nc\nc\n");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(written(static_cast<int>(fromthebook.found) + 2,
                    static_cast<int>(fromthebook.words.size()) + 2, true),
            r.screen);
  words merged = fromthebook.words;
  merged.insert(merged.begin(), earlier.front());
  merged.push_back(earlier.back());
  EXPECT_EQ(listfile(merged), get("wordlist.txt"));
  EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
}

// Merges of two small files: each row its text file, its dictionary file, the
// answers, and the counts and list expected.
TEST_F(E2e, MergesTwoFiles) {
  struct Case {
    const char* name;
    std::string book, more;
    const char* answers;
    int found, remain;
    words list;
  };
  const Case cases[] = {
      {"answers typed with CR LF", textof({"Alpha", "beta", "gamma"}), textof({"delta", "epsilon"}),
       "book.txt\r\ny\r\nmore.txt\r\nc\r\nc\r\n", 5, 5,
       wordsof({"alpha", "beta", "delta", "epsilon", "gamma"})},
      // A hyphen at the end of the text file drops its last token, but not
      // the first token of the dictionary file.
      {"the hyphen rule stays within each file",
       textof({"Words", "that", "break"}) + " at the end-", textof({"Pleasant", "evenings"}),
       "book.txt\ny\nmore.txt\nc\nc\n", 5, 5,
       wordsof({"break", "evenings", "pleasant", "that", "words"})},
      {"words in both files", textof({"Apple", "Banana"}), textof({"banana", "cherry"}),
       "book.txt\ny\nmore.txt\nc\nc\n", 4, 3, wordsof({"apple", "banana", "cherry"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("book.txt", c.book);
    put("more.txt", c.more);
    const result r = run(c.answers);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(written(c.found, c.remain, true), r.screen);
    EXPECT_EQ(listfile(c.list), get("wordlist.txt"));
  }
}

// A "yes" is a yes, however it is typed; every other answer makes a fresh
// list.
TEST_F(E2e, MergesOnAYesAlone) {
  put("book.txt", textof({"Alpha", "beta"}));
  put("more.txt", textof({"delta", "epsilon"}));
  for (const char* answer : {"y", "Y", "yes", "Yes", "YES", " y", "y ", "\tyes  "}) {
    SCOPED_TRACE(answer);
    const result r = run(std::string("book.txt\n") + answer + "\nmore.txt\nc\nc\n");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(written(4, 4, true), r.screen);
    EXPECT_EQ(listfile(wordsof({"alpha", "beta", "delta", "epsilon"})), get("wordlist.txt"));
  }
  for (const char* answer : {"", "n", "no", "ye", "yess", "y es", "yes!", "j"}) {
    SCOPED_TRACE(answer);
    const result r = run(std::string("book.txt\n") + answer + "\nmore.txt\nc\nc\n");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(written(2, 2), r.screen);
    EXPECT_EQ(listfile(wordsof({"alpha", "beta"})), get("wordlist.txt"));
  }
}

// Windows' "Copy as path", and a file dragged into the console window, give
// a name in double quotes, and pasting often brings blanks along; the name
// opens all the same, the text file and the dictionary alike.
TEST_F(E2e, OpensANameInQuotesOrPastedWithBlanks) {
  std::filesystem::create_directory(path("work/sub dir"));
  put("sub dir/my b\xc3\xb6ok.txt", "Stories");
  put("more.txt", "Fairytales");
  const std::string bookname = "sub dir/my b\xc3\xb6ok.txt";
  const std::string whole = path("work/" + bookname).u8string();
  struct Case {
    std::string text, dictionary;
  };
  const Case cases[] = {
      {"\"" + bookname + "\"", "\"more.txt\""},
      {"\"" + whole + "\"", "\"more.txt\""},
      {" " + bookname, " more.txt "},
      {bookname + " \t", "more.txt\t"},
      {"  \"" + whole + "\" ", " \"more.txt\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const result r = run(c.text + "\ny\n" + c.dictionary + "\nc\nc\n");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(written(2, 2, true), r.screen);
    EXPECT_EQ(listfile({"fairytales", "stories"}), get("wordlist.txt"));
  }
  // A name that names no file, in quotes or blanks, is still missing.
  for (const std::string& name : {std::string("\"missing.txt\""), std::string(" missing.txt ")}) {
    SCOPED_TRACE(name);
    const result r = run(name + "\nc\n");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(stopped(), r.screen);
  }
}

// A text saved as UTF-16 ("Unicode" in Notepad, in either byte order), as the
// text file or as the list to merge, gives the list of the same text saved
// as UTF-8, byte for byte.
TEST_F(E2e, ReadsTextsSavedAsUtf16) {
  const std::u16string text =
      u"\xfeff"
      u"Chapter One\r\n\r\nIt was a cold, cold morning. The garden-\r\n"
      u"ers were out; the Garden was quiet, and 1984 copies of\r\n"
      u"\"The Morning Post\" lay unread. Gr\u00fc\u00dfe from M\u00fcnchen!\r\n"
      u"\U0001F600\U0001F600 broken\xd800"
      u"pair \u041c\u043e\u0441\u043a\u0432\u0430\r\n";
  const std::u16string more = u"Zither aardvark \u00c4rger\r\n";
  put("book8.txt", plainutf8(text));
  put("more8.txt", plainutf8(more));
  const result utf8 = run("book8.txt\ny\nmore8.txt\nc\nc\n");
  EXPECT_EQ(0, utf8.status);
  const std::string list = get("wordlist.txt");
  const plainresult model = plainwordlist({plainutf8(text), plainutf8(more)});
  EXPECT_EQ(written(static_cast<int>(model.found), static_cast<int>(model.words.size()), true),
            utf8.screen);
  EXPECT_EQ(listfile(model.words), list);
  for (bool bigendian : {false, true}) {
    SCOPED_TRACE(bigendian ? "big-endian" : "little-endian");
    put("book16.txt", plainutf16file(text, bigendian));
    put("more16.txt", plainutf16file(more, !bigendian));
    for (const char* answers :
         {"book16.txt\ny\nmore16.txt\nc\nc\n", "book16.txt\ny\nmore8.txt\nc\nc\n",
          "book8.txt\ny\nmore16.txt\nc\nc\n"}) {
      SCOPED_TRACE(answers);
      put("wordlist.txt", "earlier\n");
      const result r = run(answers);
      EXPECT_EQ(0, r.status);
      EXPECT_EQ(utf8.screen, r.screen);
      EXPECT_EQ(list, get("wordlist.txt"));
    }
  }
}

TEST_F(E2e, OpensNamesAsTyped) {
  std::filesystem::create_directory(path("work/sub dir"));
  put("sub dir/my b\xc3\xb6ok.txt", "Stories");
  put("tale.txt", "Fairytales");
  for (const char* name : {"sub dir/my b\xc3\xb6ok.txt", "./tale.txt"}) {
    SCOPED_TRACE(name);
    const result r = run(std::string(name) + "\n\nc\nc\n");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(written(1, 1), r.screen);
  }
  EXPECT_EQ(listfile({"fairytales"}), get("wordlist.txt"));
}

// Bytes that are no text are taken by the same rules and never crash the run.
TEST_F(E2e, HandlesBinaryBytes) {
  const std::string nul(shortestword, '\0');
  put("data.bin", nul + " " + wordof(std::string("Abc\0D", 5)) + " " + wordof("\xff\xfe\x80\x81") +
                      " \xc3((\xa0\x1a\x1aword");
  const result r = run("data.bin\n\nc\nc\n");
  EXPECT_EQ(0, r.status);
  // The NUL bytes are accepted but begin with NUL, so they are counted, not
  // listed.
  EXPECT_EQ(written(3, 2), r.screen);
  EXPECT_EQ(listfile({wordof(std::string("abc\0d", 5)), wordof("\xff\xfe\x80\x81")}),
            get("wordlist.txt"));
}

// Single files through the whole program: each row the file's bytes, the
// counts and the list expected.
TEST_F(E2e, AppliesTheWordRules) {
  struct Case {
    const char* name;
    std::string bytes;
    int found, remain;
    words list;
  };
  const Case cases[] = {
      {"tilde is punctuation", "Abcde~XY Words~ ~word abcd.~xy", 1, 1, {"words"}},
      {"Ctrl-Z does not end the file", "Alpha\x1a Gamma\x1a\x1a delta", 2, 2, {"alpha", "delta"}},
      {"lines of CR alone", "\rfirst\rsecond\r\rthird\r", 3, 3, {"first", "second", "third"}},
      // A dash with spaces around it, inside a line or opening one, takes
      // nothing with it.
      {"a spaced dash is punctuation",
       "\xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c - \xd1\x82\xd0\xb8\xd1\x88\xd0\xb8\xd0\xbd\xd0\xb0\r\n"
       "- Hello, friend.\r\nMorgen -- Abend --- Stille\n",
       7,
       7,
       {"abend", "friend", "hello", "morgen", "stille", "\xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c",
        "\xd1\x82\xd0\xb8\xd1\x88\xd0\xb8\xd0\xbd\xd0\xb0"}},
      // A first half takes the token after it, a dash too, and never a third.
      {"a broken word takes one token with it",
       "bbbb- cccc- dddd\nOver- -- Under .- gone (-- gone Last",
       3,
       3,
       {"dddd", "last", "under"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("text.txt", c.bytes);
    const result r = run("text.txt\n\nc\nc\n");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(written(c.found, c.remain), r.screen);
    EXPECT_EQ(listfile(c.list), get("wordlist.txt"));
  }
}

// A word may be as long as a mebibyte, longer than a read block; a longer
// token is no word of any language and is left out, whatever it holds.
TEST_F(E2e, TakesWordsUpToAMebibyteAndNoLonger) {
  const std::string longword(1 << 20, 'x');
  put("text.txt", "An " + longword + " " + std::string((1 << 20) + 1, 'y') + "\nTail");
  const result r = run("text.txt\n\nc\nc\n");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(written(2, 2), r.screen);
  // Compared whole, but not printed whole.
  const std::string list = get("wordlist.txt");
  EXPECT_TRUE(listfile({"tail", longword}) == list)
      << "wordlist.txt holds " << list.size() << " bytes";
}

#ifndef _WIN32
// A file of more than 64 MiB gets a progress line on standard error, but only
// when that is a terminal; the screen on standard output stays the same.
// Both halves need the POSIX shell: stderr sent to a file by `exec`, and a
// terminal made by script(1). Wine has no terminal to give either, so the
// Windows build has no such test.
TEST_F(E2e, ShowsProgressOnlyOnATerminal) {
  // Three words a line.
  const std::string line =
      wordof("Alpha") + " " + wordof("beta") + ", gamma- delta " + wordof("Epsilon") + ".\r\n";
  std::string text;
  const int count = (65 << 20) / static_cast<int>(line.size()) + 1;
  text.reserve(static_cast<std::size_t>(count) * line.size());
  for (int i = 0; i < count; ++i) text += line;
  put("big.txt", text);
  text = std::string();
  const std::string screen = written(3 * count, 3);

  result r = run("big.txt\n\nc\nc\n", "exec 2> '" + path("errors").string() + "'; ");
  EXPECT_EQ(0, r.status);
  EXPECT_TRUE(screen == r.screen);
  EXPECT_EQ("", read("errors"));
  EXPECT_EQ(listfile(wordsof({"alpha", "beta", "epsilon"})), get("wordlist.txt"));

  // script(1) gives the program a terminal and keeps what it shows there.
  if (std::system("command -v script > /dev/null") != 0) GTEST_SKIP() << "no script(1)";
  write("answers", "big.txt\n\nc\nc\n");
  const std::string command = "cd '" + path("work").string() +
                              "' && script -qc \"'" ORVANTIL_EXE "' < '" +
                              path("answers").string() + "' > '" + path("screen").string() +
                              "'\" '" + path("terminal").string() + "' > /dev/null";
  ASSERT_EQ(0, std::system(command.c_str()));
  EXPECT_TRUE(screen == read("screen"));
  const std::string terminal = read("terminal");
  EXPECT_NE(std::string::npos, terminal.find("% read, ")) << terminal;
  // Cleared at the end, so that nothing of it stays in the way.
  EXPECT_NE(std::string::npos, terminal.find("\r" + std::string(30, ' ') + "\r")) << terminal;
}
#endif

TEST_F(E2e, KeepsTheOnlyWordOfAFile) {
  put("one.txt", "Lonely");
  put("short.txt", "I");
  EXPECT_EQ(written(1, 1), run("one.txt\n\nc\nc\n").screen);
  EXPECT_EQ(listfile({"lonely"}), get("wordlist.txt"));
  const result r = run("short.txt\n\nc\nc\n");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(written(0, 0), r.screen);
  EXPECT_EQ("", get("wordlist.txt"));
}

TEST_F(E2e, StopsAtAMissingOrEmptyTextFile) {
  put("wordlist.txt", "earlier\nlist\n");
  put("empty.txt", "");
  put("blank.txt", " \r\n\t\r\n");
  std::filesystem::create_directory(path("work/folder"));
  // A name that is no UTF-8 names no file on Windows, where names are UTF-16.
  for (const char* name : {"missing.txt", "empty.txt", "blank.txt", "folder", "", "b\xffok.txt"}) {
    SCOPED_TRACE(name);
    const result r = run(std::string(name) + "\nc\n");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(stopped(), r.screen);
    EXPECT_EQ("earlier\nlist\n", get("wordlist.txt"));
  }
}

TEST_F(E2e, StopsAtAMissingOrEmptyDictionary) {
  put("book.txt", book);
  put("wordlist.txt", "earlier\nlist\n");
  put("blank.txt", "\n\n");
  for (const char* name : {"missing.txt", "blank.txt", ""}) {
    SCOPED_TRACE(name);
    const result r = run(std::string("book.txt\ny\n") + name + "\nc\n");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(stopped(true), r.screen);
    EXPECT_EQ("earlier\nlist\n", get("wordlist.txt"));
  }
}

// A file that fails part-way is not taken for a shorter file: the run stops
// and the earlier list stays. Reading a process image from its start is a
// read error the system gives for real.
TEST_F(E2e, StopsAtAFileThatCannotBeRead) {
  const unreadable file = unreadablefile();
  if (file.name.empty()) GTEST_SKIP() << "this system has no file that fails to read on demand";
  put("book.txt", book);
  put("wordlist.txt", "earlier\nlist\n");
  struct Case {
    std::string answers;
    std::string screen;
  };
  const Case cases[] = {
      {file.name + "\nc\n", opening + notread(file.reason) + press},
      {"book.txt\ny\n" + file.name + "\nc\n", opening + merging + notread(file.reason) + press},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    const result r = run(c.answers);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(c.screen, r.screen);
    EXPECT_EQ("earlier\nlist\n", get("wordlist.txt"));
  }
}

// Whatever point the input ends at, the run goes on with empty answers and
// waits that return, and ends.
TEST_F(E2e, EndsCleanlyWhenTheInputEnds) {
  put("book.txt", textof({"Alpha", "beta"}));
  struct Case {
    const char* answers;
    int status;
    std::string screen;
  };
  const Case cases[] = {
      {"", 1, stopped()},
      {"book", 1, stopped()},
      {"book.txt", 0, written(2, 2)},
      {"book.txt\n", 0, written(2, 2)},
      {"book.txt\ny", 1, stopped(true)},
      {"book.txt\ny\n", 1, stopped(true)},
      {"book.txt\n\nc", 0, written(2, 2)},
      {"book.txt\n\nx\n", 0, written(2, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    const result r = run(c.answers);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.screen, r.screen);
  }
}

// A list that cannot be saved is reported, and the earlier one survives.
TEST_F(E2e, ReportsAWordListThatCannotBeSaved) {
  put("book.txt", textof({"Alpha", "beta"}));
  std::filesystem::create_directory(path("work/wordlist.txt"));
  put("wordlist.txt/keep", "mine");
  const result r = run("book.txt\n\nc\n");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(unsaved(2, 2, "Is a directory"), r.screen);
  EXPECT_EQ("mine", get("wordlist.txt/keep"));
  EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
}

#ifndef _WIN32
// A file size limit stops the write halfway, as a full disk would. Windows
// has no file size limit that a test can set (only a full disk stops a write
// halfway there), so the Windows build has no such test.
TEST_F(E2e, ReportsAWriteThatStopsHalfway) {
  std::string text;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) text += std::string("wordsandmore") + a + b + " ";
  }
  put("book.txt", text);  // 676 words, 10 KiB of list
  put("wordlist.txt", "earlier\nlist\n");
  // 12 blocks of 512 bytes: room for the screens, not for the list.
  const result r = run("book.txt\n\nc\n", "trap '' XFSZ; ulimit -f 12; ");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(unsaved(676, 676, "File too large"), r.screen);
  EXPECT_EQ("earlier\nlist\n", get("wordlist.txt"));
  EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
}
#endif

// The list is on disk before the first wait, so closing the console there
// loses nothing. The program's input and screen are pipes, and its screen is
// read as it comes, so the test looks at wordlist.txt while the program waits.
TEST_F(E2e, SavesTheListBeforeTheFirstWait) {
  put("book.txt", book);
  child program;
  std::string err;
  ASSERT_TRUE(program.start(exe, path("work"), &err)) << err;
  ASSERT_TRUE(program.write("book.txt\n\n"));

  // Read the screen up to the first continue prompt; the program then waits.
  // The book's words are bookwords at the program's sizes, as
  // MakesTheWordListOfABook shows.
  const plainresult expected = plainwordlist({book});
  const int found = static_cast<int>(expected.found);
  const int remain = static_cast<int>(expected.words.size());
  const std::string upto = opening + appendquestion + counts(found, remain) + dumping + press;
  const std::size_t lineends = static_cast<std::size_t>(std::count(upto.begin(), upto.end(), '\n'));
  EXPECT_EQ(upto, aswritten(program.readto(upto.size() + lineends * (textlineend.size() - 1))));
  EXPECT_EQ(listfile(expected.words), get("wordlist.txt"));

  ASSERT_TRUE(program.write("c\nc\n"));
  EXPECT_EQ(0, program.finish());
  EXPECT_EQ(written(found, remain), aswritten(program.screen()));
}

}  // namespace
