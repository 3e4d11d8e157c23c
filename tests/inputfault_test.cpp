// Input that is no ordinary answer: standard input closed or cut at every
// prompt and wait, one that cannot be read or does not block; files that
// are there but cannot be read; files and names that are no ordinary text.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ios>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "fault.h"
#include "fixturewords.h"
#include "platform.h"
#include "screens.h"
#include "trelk.h"

namespace {

// The input closed, or cut in the middle of an answer, while the program
// waits at each prompt and wait in turn. The program sleeps at each one, and
// when the input ends it ends too, with the status that what it got deserves.
TEST_F(Fault, InputEndsAtEveryPromptAndWait) {
  put("book.txt", textof({"Alpha", "beta"}));
  put("more.txt", textof({"Gamma", "delta"}));
  put("wordlist.txt", earlier);
  const std::string merged = listfile(wordsof({"alpha", "beta", "delta", "gamma"}));
  const std::string plain = listfile(wordsof({"alpha", "beta"}));
  struct Step {
    std::string prompt, answer;
  };
  const std::vector<Step> fullrun = {{filenameprompt, "book.txt\n"},
                                     {appendquestion, "y\n"},
                                     {dictionaryprompt, "more.txt\n"},
                                     {press, "c\n"},
                                     {press, "c\n"}};
  struct Case {
    const char* name;
    std::size_t steps;  // steps answered in full before the input ends
    std::string cut;    // what is typed of the next answer before it ends
    int status;
    std::string list;
  };
  const Case cases[] = {
      {"closed at the file name", 0, "", 1, earlier},
      {"cut in the file name", 0, "book.t", 1, earlier},
      {"a whole name without its line end", 0, "book.txt", 0, plain},
      {"closed at the append question", 1, "", 0, plain},
      {"cut in the answer to it", 1, "ye", 0, plain},
      {"a y without its line end", 1, "y", 1, earlier},
      {"closed at the dictionary's name", 2, "", 1, earlier},
      {"cut in the dictionary's name", 2, "more.t", 1, earlier},
      {"closed at the first wait", 3, "", 0, merged},
      {"cut at the first wait", 3, "x", 0, merged},
      {"closed at the last wait", 4, "", 0, merged},
      {"cut at the last wait", 4, "ab", 0, merged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("wordlist.txt", earlier);
    child program;
    ASSERT_TRUE(start(program));
    for (std::size_t s = 0; s < c.steps; ++s) {
      ASSERT_TRUE(program.waitsafter(fullrun[s].prompt));
      program.write(fullrun[s].answer);
    }
    ASSERT_TRUE(program.waitsafter(fullrun[c.steps].prompt));
    program.write(c.cut);
    EXPECT_EQ(c.status, program.finish());
    const std::string& screen = program.screen();
    EXPECT_EQ(press, tail(screen, press.size()));
    EXPECT_EQ(c.status == 0 ? 2u : 1u, countof(screen, press));
    EXPECT_EQ(c.list, get("wordlist.txt"));
    EXPECT_EQ((words{"book.txt", "more.txt", "wordlist.txt"}), files());
  }
}

// Standard input that is no pipe or file at all.
TEST_F(Fault, InputThatCannotBeRead) {
  put("book.txt", textof({"Alpha", "beta"}));
  put("wordlist.txt", earlier);
  struct Case {
    const char* name;
    std::function<void()> inchild;
  };
  const Case cases[] = {{"closed", [] { close(0); }},
                        {"the null device",
                         [] {
                           const int fd = open("/dev/null", O_RDONLY);
                           dup2(fd, 0);
                         }},
                        {"a folder",
                         [] {
                           const int fd = open(".", O_RDONLY | O_DIRECTORY);
                           dup2(fd, 0);
                         }},
                        {"write-only", [] {
                           const int fd = open("/dev/null", O_WRONLY);
                           dup2(fd, 0);
                         }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const result r = run("", c.inchild);
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(contains(r.screen, filenameprompt + lines(2) + missingfile)) << r.screen;
    EXPECT_EQ(earlier, get("wordlist.txt"));
  }
}

// Standard input that does not block: with nothing typed yet, a read fails
// at once. The program takes that for the end of its input and ends; it does
// not spin, and it touches no file.
TEST_F(Fault, InputThatDoesNotBlock) {
  put("book.txt", textof({"Alpha", "beta"}));
  put("wordlist.txt", earlier);
  child program;
  ASSERT_TRUE(start(program, [] { fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK); }));
  EXPECT_EQ(1, program.finish(false));
  EXPECT_TRUE(contains(program.screen(), missingfile)) << program.screen();
  EXPECT_EQ(earlier, get("wordlist.txt"));
}

// An input that is there but cannot be read is not reported missing: the
// screen gives the system's reason, at once (a FIFO would otherwise wait in
// open() for a writer that never comes), and the list stays.
TEST_F(Fault, SaysWhyAnInputCannotBeRead) {
  const bool nobody = canrunasnobody();
  struct Case {
    const char* name;
    std::function<void()> make;  // in work/, before the run
    std::string typed;
    bool asnobody;
    std::string reason;
  };
  const std::string notplain = "it is no plain file, but a pipe, a device or a socket";
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(0, mkfifo(path("work/pipe.txt").c_str(), 0644)); }, "pipe.txt",
       false, notplain},
      {"a device", [] {}, "/dev/null", false, notplain},
      // Names of the answers' own pipe: links in /proc read as "pipe:[N]".
      {"/dev/stdin", [] {}, "/dev/stdin", false, notplain},
      {"/dev/fd/0", [] {}, "/dev/fd/0", false, notplain},
      {"/proc/self/fd/0", [] {}, "/proc/self/fd/0", false, notplain},
      {"the screen's pipe", [] {}, "/proc/self/fd/1", false, notplain},
      {"a link to /dev/stdin",
       [&] { std::filesystem::create_symlink("/dev/stdin", path("work/stdin.txt")); }, "stdin.txt",
       false, notplain},
      // A socket never opens: the system says "No such device or address".
      {"a socket",
       [&] { ASSERT_TRUE(makesocket(path("work/socket.txt"))) << std::strerror(errno); },
       "socket.txt", false, notplain},
      {"a loop of links",
       [&] { std::filesystem::create_symlink("loop.txt", path("work/loop.txt")); }, "loop.txt",
       false, "Too many levels of symbolic links"},
      {"a file nobody may read",
       [&] {
         put("secret.txt", "Secret words");
         std::filesystem::permissions(path("work/secret.txt"), std::filesystem::perms::owner_read);
       },
       "secret.txt", true, "Permission denied"},
      {"a folder nobody may enter",
       [&] {
         std::filesystem::create_directory(path("work/locked"));
         put("locked/book.txt", "Locked words");
         std::filesystem::permissions(path("work/locked"), std::filesystem::perms::owner_all);
       },
       "locked/book.txt", true, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asnobody && !nobody) {
      std::cout << "skipped \"" << c.name << "\": the program cannot run as nobody here\n";
      continue;
    }
    std::filesystem::permissions(path("work"), std::filesystem::perms::all);
    put("wordlist.txt", earlier);
    c.make();
    const result r = run(c.typed + "\nc\n", c.asnobody ? std::function<void()>(asnobody) : nullptr);
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(contains(r.screen, notread(c.reason) + press)) << tail(r.screen, 600);
    EXPECT_EQ(earlier, get("wordlist.txt"));
  }
}

// A wordlist.txt that leads to the program's own pipes (/dev/stdout, the
// screen's; /dev/stdin, the answers') is no list to replace, as a pipe
// there is not: the screen says so, and the link stays. (It was taken for
// a list changed while the words were saved, or for a missing folder.)
TEST_F(Fault, ReplacesNoPipeByItsName) {
  put("book.txt", textof({"Alpha", "beta", "gamma"}));
  for (const char* to : {"/dev/stdout", "/proc/self/fd/0"}) {
    SCOPED_TRACE(to);
    std::filesystem::remove(path("work/wordlist.txt"));
    std::filesystem::create_symlink(to, path("work/wordlist.txt"));
    const result r = run("book.txt\n\nc\nc\n");
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(contains(r.screen, dumping + notsaved(notafile) + press)) << tail(r.screen, 600);
    EXPECT_TRUE(std::filesystem::is_symlink(path("work/wordlist.txt")));
    EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
  }
}

// Files that are no ordinary text, and names that are no ordinary names: each
// row the files, the answers, and what the run must give.
TEST_F(Fault, TakesOddFilesAndNames) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    std::string answers;
    int status;
    std::size_t found, remain;
    words list;
  };
  const std::string nul(std::min<std::size_t>(100000, longesttoken), '\0');
  const std::string nulword(shortestword, '\0');
  const std::string separators = std::string(20000, ' ') + std::string(20000, '\t') +
                                 std::string(20000, '\n') + std::string(20000, '\v') +
                                 std::string(20000, '\f') + std::string(20000, '\r');
  const Case cases[] = {
      // A token of NUL bytes, long enough and no longer than a token may be,
      // is a word that begins with NUL: counted as found, never listed.
      {"only NUL bytes", {{"nul.bin", nul}}, "nul.bin\n\nc\nc\n", 0, 1, 0, {}},
      {"NUL lines",
       {{"nul.txt", nulword + "\n" + nulword + "\n" + std::string(1, '\0')}},
       "nul.txt\n\nc\nc\n",
       0,
       2,
       0,
       {}},
      {"only separators", {{"blank.txt", separators}}, "blank.txt\nc\n", 1, 0, 0, {}},
      {"only CRs", {{"cr.txt", std::string(5000, '\r')}}, "cr.txt\nc\n", 1, 0, 0, {}},
      {"lines of CR alone",
       {{"cr.txt", "\r\r\rWords\r\r\rbetween\r\r"}},
       "cr.txt\n\nc\nc\n",
       0,
       2,
       2,
       {"between", "words"}},
      {"a name with spaces and letters beyond ASCII",
       {{"my b\xc3\xb6ok \xd0\xba\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0.txt", textof({"Mein", "Buch"})},
        {"\xc3\x84ltere W\xc3\xb6rter", wordof("Liste")}},
       "my b\xc3\xb6ok \xd0\xba\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0.txt\ny\n"
       "\xc3\x84ltere W\xc3\xb6rter\nc\nc\n",
       0,
       3,
       3,
       wordsof({"buch", "liste", "mein"})},
      {"spaces at both ends of a name",
       {{"  spaced.txt ", "Spaced out"}},
       "  spaced.txt \n\nc\nc\n",
       0,
       1,
       1,
       {"spaced"}},
      {"a tab in a name",
       {{"tab\tname.txt", "Tabbed"}},
       "tab\tname.txt\r\n\r\nc\nc\n",
       0,
       1,
       1,
       {"tabbed"}},
      // A space pasted along with a name names no file: the name without it
      // is opened. A name that names a file is taken as typed, blanks too.
      {"a name with a space too many",
       {{"book.txt", "Words"}},
       "book.txt \n\nc\nc\n",
       0,
       1,
       1,
       {"words"}},
      {"blanks and quotes around a name",
       {{"book.txt", "Words"}},
       " \t\"book.txt\" \n\nc\nc\n",
       0,
       1,
       1,
       {"words"}},
      {"a name that begins with a space",
       {{"book.txt", "Words"}, {" book.txt", "Spaced"}},
       " book.txt\n\nc\nc\n",
       0,
       1,
       1,
       {"spaced"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : files()) std::filesystem::remove(path("work/" + name));
    put("wordlist.txt", earlier);
    for (const auto& [name, bytes] : c.files) put(name, bytes);
    const result r = run(c.answers);
    EXPECT_EQ(c.status, r.status);
    if (c.status == 0) {
      EXPECT_TRUE(contains(r.screen, counts(c.found, c.remain))) << r.screen;
      EXPECT_EQ(listfile(c.list), get("wordlist.txt"));
    } else {
      EXPECT_TRUE(contains(r.screen, missingfile)) << r.screen;
      EXPECT_EQ(earlier, get("wordlist.txt"));
    }
    EXPECT_EQ(press, tail(r.screen, press.size()));
  }
}

// Another user may plant a link named like the book or the list to merge,
// or one that the name passes through as a folder, leading to a file that
// only the runner may read: the run would list its words in a wordlist.txt
// that the planter may read. The inputs' names are followed as the save
// follows wordlist.txt: another user's link only to a file (or through a
// folder) of that user's own, and in a sticky folder that anyone may write
// (a shared /tmp) only the folder owner's; others are refused, the screen
// saying why. (Both inputs were read through any link.)
TEST_F(Fault, ReadsInputsThroughLinksOnlyToWhatTheirOwnersOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give links and folders to another user";
  // Words long enough for any shortest word a build may set.
  put("book.txt", textof({"Alphabet", "bravado"}));
  const uid_t nobody = 65534;
  struct Case {
    const char* name;
    bool merged;    // the link names the list to merge, not the book
    bool ontheway;  // the link is sub, a folder on the way, not linked.txt
    uid_t linkowner, folderowner;
    mode_t folder;
    uid_t fileowner;  // of shelf/ and shelf/secret.txt, mode 0600
    bool followed;
  };
  const Case cases[] = {
      {"another user's link as the book", false, false, nobody, 0, 01777, 0, false},
      {"another user's link as the list to merge", true, false, nobody, 0, 01777, 0, false},
      {"another user's link on the way to the book", false, true, nobody, 0, 01777, 0, false},
      {"another user's link on the way to the list to merge", true, true, nobody, 0, 01777, 0,
       false},
      {"another user's link to her own file in a sticky folder", false, false, nobody, 0, 01777,
       nobody, false},
      {"the runner's own link", false, false, 0, 0, 01777, 0, true},
      {"the folder owner's link to root's file", true, false, nobody, nobody, 01777, 0, false},
      {"the folder owner's link to her own file", true, false, nobody, nobody, 01777, nobody, true},
      {"the folder owner's link on the way to her own folder", false, true, nobody, nobody, 01777,
       nobody, true},
      {"another user's link in a folder that is not sticky, to root's file", false, false, nobody,
       0, 0777, 0, false},
      {"her link in her own folder as the list to merge, to root's file", true, false, nobody,
       nobody, 0755, 0, false},
      {"another user's link in a folder that is not sticky, to her own file", false, false, nobody,
       0, 0777, nobody, true},
      {"another user's link on the way in a sticky folder that others may not write, to root's",
       true, true, nobody, 0, 01775, 0, false},
      {"another user's link on the way in a sticky folder that others may not write, to hers", true,
       true, nobody, 0, 01775, nobody, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path("work/linked.txt"));
    std::filesystem::remove(path("work/sub"));
    std::filesystem::remove_all(path("shelf"));
    std::filesystem::create_directory(path("shelf"));
    write("shelf/secret.txt", "Secretive wordplay");
    ASSERT_EQ(0, chmod(path("shelf/secret.txt").c_str(), 0600));
    for (const char* name : {"shelf", "shelf/secret.txt"}) {
      ASSERT_EQ(0, chown(path(name).c_str(), c.fileowner, c.fileowner));
    }
    put("wordlist.txt", earlier);
    if (c.ontheway) std::filesystem::create_symlink("../shelf", path("work/sub"));
    std::filesystem::create_symlink(c.ontheway ? "sub/secret.txt" : "../shelf/secret.txt",
                                    path("work/linked.txt"));
    ASSERT_EQ(0, lchown(path(c.ontheway ? "work/sub" : "work/linked.txt").c_str(), c.linkowner,
                        c.linkowner));
    ASSERT_EQ(0, chown(path("work").c_str(), c.folderowner, 0));
    ASSERT_EQ(0, chmod(path("work").c_str(), c.folder));
    const result r = run(c.merged ? "book.txt\ny\nlinked.txt\nc\nc\n" : "linked.txt\n\nc\nc\n");
    if (c.followed) {
      EXPECT_EQ(0, r.status) << tail(r.screen, 600);
      EXPECT_EQ(c.merged ? listfile(wordsof({"alphabet", "bravado", "secretive", "wordplay"}))
                         : listfile(wordsof({"secretive", "wordplay"})),
                get("wordlist.txt"));
    } else {
      EXPECT_EQ(1, r.status);
      EXPECT_TRUE(contains(r.screen, notread(foreignlink) + press)) << tail(r.screen, 600);
      EXPECT_EQ(earlier, get("wordlist.txt"));
    }
  }
}

// The system's own links are root's, and lead a run wherever its user may
// go: a book named /dev/fd/3 (root's link /dev/fd, root's /proc/self, the
// runner's own /proc/PID/fd/3) is read for root and for a user alike.
TEST_F(Fault, ReadsThroughTheSystemsOwnLinks) {
  if (!canrunasnobody()) GTEST_SKIP() << "needs root, and the program run as nobody";
  // Words long enough for any shortest word a build may set.
  put("book.txt", textof({"Alphabet", "Bravado", "Gammagrams"}));
  // A folder that the user may write the list in.
  ASSERT_EQ(0, chmod(path("work").c_str(), 0777));
  const std::string book = path("work/book.txt").string();
  for (const bool user : {false, true}) {
    SCOPED_TRACE(user ? "a user's run" : "root's run");
    std::filesystem::remove(path("work/wordlist.txt"));
    const result r = run("/dev/fd/3\n\nc\nc\n", [&book, user] {
      const int fd = open(book.c_str(), O_RDONLY);
      if (fd < 0 || dup2(fd, 3) != 3) _exit(126);
      if (user) asnobody();
    });
    EXPECT_EQ(0, r.status) << tail(r.screen, 600);
    EXPECT_EQ(listfile(wordsof({"alphabet", "bravado", "gammagrams"})), get("wordlist.txt"));
  }
}

// An answer is kept up to 128 KiB, far beyond any name: a longer line is
// read to its end and dropped, a name so long fails as too long, the list
// kept, and such an answer to the question is no yes. A line of 256 MiB
// runs under a memory limit of 128 MiB, and blanks pasted after a long name
// are not trimmed away to open the name before them.
TEST_F(Fault, AnswersOfAnyLength) {
  const std::string toolong = std::make_error_code(std::errc::filename_too_long).message();
  const std::string blanks(std::size_t{200} << 10, ' ');
  put("book.txt", textof({"Alpha", "beta"}));
  put("more.txt", textof({"Gamma", "delta"}));
  struct Case {
    const char* name;
    std::string answers;
    bool limited;  // run under a memory limit
    int status;
    std::string screen, list;
  };
  const Case cases[] = {
      {"a book's name with blanks past an answer's room", "book.txt" + blanks + "\nc\n", false, 1,
       notread(toolong) + press, earlier},
      {"a merge list's name so", "book.txt\ny\nmore.txt" + blanks + "\nc\n", false, 1,
       merging + notread(toolong) + press, earlier},
      {"a yes so", "book.txt\ny" + blanks + "\nc\nc\n", false, 0, appendquestion + counts(2, 2),
       listfile(wordsof({"alpha", "beta"}))},
      {"a name of 256 MiB", std::string(std::size_t{256} << 20, 'x') + "\nc\n", true, 1,
       notread(toolong) + press, earlier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.limited && addresssanitizer) {
      std::cout << "skipped \"" << c.name << "\": a memory limit cannot be tried under "
                << "AddressSanitizer\n";
      continue;
    }
    put("wordlist.txt", earlier);
    const result r = c.limited ? rununderamemorylimit(c.answers) : run(c.answers);
    EXPECT_EQ(c.status, r.status);
    EXPECT_TRUE(contains(r.screen, c.screen)) << tail(r.screen, 1000);
    EXPECT_EQ(c.list, get("wordlist.txt"));
    EXPECT_EQ((words{"book.txt", "more.txt", "wordlist.txt"}), files());
  }
}

}  // namespace
