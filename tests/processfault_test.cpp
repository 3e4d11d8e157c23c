// The program killed at its first wait and while it writes, many runs saving
// in one folder at once, no thread to be had, memory that runs out, and a
// screen that goes away.

#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fault.h"
#include "fixturewords.h"
#include "platform.h"
#include "screens.h"
#include "trelk.h"
#include "wordfiles.h"

namespace {

// No thread to be had: the user's limit on processes is reached, as in a
// container with few process ids to spare. Were a big file shared out
// between threads, the program would have to read it alone, not crash.
TEST_F(Fault, NoThreadToBeHad) {
  if (!canrunasnobody()) {
    GTEST_SKIP() << "the program cannot run as nobody here, and root has no process limit";
  }
  std::filesystem::permissions(path("work"), std::filesystem::perms::all);
  // Both big enough to be read in parts, a part a thread were there any: a
  // book (its words over and over) and a corpus of 20 MiB.
  for (const std::size_t count : {400000u, 456976u}) {
    SCOPED_TRACE(count);
    const std::string list = manywords(count);  // 3.6 MB in lines, or 4.1 MB
    const std::size_t size = count == 456976u
                                 ? 20u << 20
                                 : std::max<std::size_t>(2 * list.size(), readplan().parallelbytes);
    std::string book;
    while (book.size() < size) book += list;
    ASSERT_GE(book.size(), readplan().parallelbytes) << "read in one part, on this thread";
    put("book.txt", book);
    // Lowered once the program is nobody's, it stops threads, not the program.
    const result r = run("book.txt\n\nc\nc\n", [] {
      asnobody();
      const rlimit one = {1, 1};
      setrlimit(RLIMIT_NPROC, &one);
      // LeakSanitizer's check at the end needs a thread of its own.
      setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
    });
    EXPECT_EQ(0, r.status) << tail(r.screen, 1000);
    EXPECT_TRUE(get("wordlist.txt") == list) << "wordlist.txt is not the whole list";
  }
}

// The list is on disk before the first wait: killing the program there loses
// nothing.
TEST_F(Fault, KilledAtTheFirstWait) {
  put("book.txt", textof({"Alpha", "beta", "gamma", "alpha"}));
  put("wordlist.txt", earlier);
  child program;
  ASSERT_TRUE(start(program));
  ASSERT_TRUE(program.waitsafter(filenameprompt));
  program.write("book.txt\n");
  ASSERT_TRUE(program.waitsafter(appendquestion));
  program.write("\n");
  ASSERT_TRUE(program.waitsafter(press));
  EXPECT_EQ(listfile(wordsof({"alpha", "beta", "gamma"})), get("wordlist.txt"));
  program.kill();
  EXPECT_EQ(-SIGKILL, program.finish());
  EXPECT_EQ(listfile(wordsof({"alpha", "beta", "gamma"})), get("wordlist.txt"));
  EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
}

// The program killed while it writes the list leaves the earlier list whole
// and at most a partial temporary file, which the next run clears away. As
// root the list is a user's, so the leftover is too: root's next run clears
// it all the same, or it would stay through every later root run.
TEST_F(Fault, KilledWhileWriting) {
  const std::string book = manywords(400000);  // a list of 3.6 MB, in many write buffers
  put("book.txt", book);
  put("wordlist.txt", earlier);
  const uid_t owner = geteuid() == 0 ? 65534 : geteuid();
  ASSERT_EQ(0, chown(path("work/wordlist.txt").c_str(), owner, owner == 65534 ? 65534 : getegid()));
  ASSERT_EQ(0, chmod(path("work/wordlist.txt").c_str(), 0600));

  // SIGKILL as soon as the first buffer of the list is on disk, well before
  // the others are. Should the kill still come after the rename, the
  // list must be the new one; but that must not happen every time.
  int midway = 0;
  for (int attempt = 0; attempt < 5 && midway == 0; ++attempt) {
    SCOPED_TRACE(attempt);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, path("work").c_str(), IN_MODIFY), 0);
    child program;
    ASSERT_TRUE(start(program));
    program.write("book.txt\n\n");
    const bool killed = !awaitname(watch, [](const char* name) {
                           return istempname(name, "wordlist.txt");
                         }).empty();
    if (killed) program.kill();
    close(watch);
    ASSERT_TRUE(killed) << "the list was never written";
    EXPECT_EQ(-SIGKILL, program.finish());
    const std::string now = get("wordlist.txt");
    if (now == earlier) {
      ++midway;
      const words left = files();
      ASSERT_EQ(3u, left.size());
      EXPECT_TRUE(istempname(left[2], "wordlist.txt")) << left[2];
      EXPECT_GT(std::filesystem::file_size(path("work/" + left[2])), 0u);
      struct stat st;
      ASSERT_EQ(0, stat(path("work/" + left[2]).c_str(), &st));
      EXPECT_EQ(owner, st.st_uid);
    } else {
      EXPECT_TRUE(now == book) << "wordlist.txt is neither list: " << now.size() << " bytes";
      put("wordlist.txt", earlier);
    }
  }
  EXPECT_EQ(1, midway) << "the kill never came while the list was written";

  // The next run replaces the stale temporary file and leaves none.
  const result next = run("book.txt\n\nc\nc\n");
  EXPECT_EQ(0, next.status);
  EXPECT_TRUE(get("wordlist.txt") == book) << "the next run did not write the whole list";
  EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
}

// Runs that save in one folder at once, as a script that converts many books
// in parallel starts them: 8 at a time, 12 rounds, two books. Every run
// saves; the list is always one run's whole list, and nothing is left beside
// it. (With one temporary name for all, 51 of the 96 runs failed.)
TEST_F(Fault, RunsAtOnceInOneFolder) {
  const std::string one = manywords(60000);  // a list of 540 kB
  std::string other = manywords(40000);
  for (std::size_t at = 0; at < other.size(); at += 9) other.replace(at, 4, "bird");
  put("one.txt", one);
  put("other.txt", other);
  int failed = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::unique_ptr<child>> runs;
    for (int i = 0; i < 8; ++i) {
      runs.push_back(std::make_unique<child>());
      ASSERT_TRUE(start(*runs.back()));
      runs.back()->write(std::string(i % 2 == 0 ? "one.txt" : "other.txt") + "\n\nc\nc\n");
    }
    for (const auto& program : runs) {
      if (program->finish() == 0) continue;
      ++failed;
      ADD_FAILURE() << tail(program->screen(), 300);
    }
    const std::string list = get("wordlist.txt");
    EXPECT_TRUE(list == one || list == other)
        << "wordlist.txt is neither list: " << list.size() << " bytes";
    EXPECT_EQ((words{"one.txt", "other.txt", "wordlist.txt"}), files());
  }
  EXPECT_EQ(0, failed) << "runs of 96 failed";
}

// More words than memory holds, under a limit of 128 MiB of address space:
// the program says so and leaves wordlist.txt alone. (It once ended there
// with an uncaught std::bad_alloc.)
TEST_F(Fault, MemoryRunsOut) {
  if (addresssanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space and aborts on a "
                    "failed allocation: a memory limit cannot be tried under it";
  }
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Distinct words of the longest length a word may have (a mebibyte at
  // most), a line each, `mib` MiB of them: their first bytes tell them
  // apart.
  const auto longwords = [](std::size_t mib, char letter) {
    const std::size_t size = std::min<std::size_t>(longesttoken, std::size_t{1} << 20);
    std::string text;
    for (std::size_t k = 0; k < (mib << 20) / size; ++k) {
      std::string word(size, letter);
      for (std::size_t i = 0, n = k; i < std::min<std::size_t>(size, 5); ++i, n /= 26) {
        word[i] = static_cast<char>('a' + n % 26);
      }
      text += word + "\n";
    }
    return text;
  };
  const Case cases[] = {
      {"140 MiB of the longest words", longwords(140, 'w')},
      // A file this big is read in parts at once, cut at line ends: memory
      // must be able to run out in any of them.
      {"words in both halves", longwords(75, 'x') + longwords(75, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("words.txt", c.bytes);
    put("wordlist.txt", earlier);
    const result r = rununderamemorylimit("words.txt\n\nc\nc\n");
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(contains(r.screen, nomemory + press)) << tail(r.screen, 1000);
    EXPECT_EQ(1u, countof(r.screen, press));
    EXPECT_EQ(earlier, get("wordlist.txt"));
    EXPECT_EQ((words{"wordlist.txt", "words.txt"}), files());
  }
}

// Under a limit of address space, the threads that a run starts fit beside
// its words: a big file of 2 million distinct words, read in parts, that
// fits in 100 MiB on one thread is done on every count of cores that the
// program may use, not refused as more than memory holds. (Each helper once
// took a stack of 8 MiB and an arena of the allocator's that reserves 64
// MiB: two threads were refused.)
TEST_F(Fault, EveryTeamFitsWhereOneThreadDoes) {
  if (addresssanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: a memory limit "
                    "cannot be tried under it";
  }
  cpu_set_t given;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof given, &given));
  std::vector<std::size_t> cores;
  for (std::size_t c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &given)) cores.push_back(c);
  }
  // Words of eight letters, the last changing fastest: in order already.
  std::string list;
  for (std::size_t i = 0; i < 2000000; ++i) {
    std::string word(8, 'a');
    for (std::size_t k = 8, n = i; k-- > 0; n /= 26) word[k] = static_cast<char>('a' + n % 26);
    list += word + "\n";
  }
  ASSERT_GE(list.size(), readplan().parallelbytes) << "read in one part, on this thread";
  put("book.txt", list);
  std::vector<std::size_t> counts = {1, 2, 3, 4, cores.size()};
  counts.erase(
      std::remove_if(counts.begin(), counts.end(), [&](std::size_t n) { return n > cores.size(); }),
      counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  for (const std::size_t count : counts) {
    SCOPED_TRACE(std::to_string(count) + " cores");
    std::filesystem::remove(path("work/wordlist.txt"));
    const result r = run("book.txt\n\nc\nc\n", [&] {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (std::size_t k = 0; k < count; ++k) CPU_SET(cores[k], &some);
      sched_setaffinity(0, sizeof some, &some);
      const rlimit limit = {100 << 20, 100 << 20};
      setrlimit(RLIMIT_AS, &limit);
    });
    EXPECT_EQ(0, r.status) << tail(r.screen, 1000);
    EXPECT_TRUE(get("wordlist.txt") == list) << "wordlist.txt is not the whole list";
  }
}

// A token that can never be listed (one with a mark inside, one that begins
// with NUL, one longer than a mebibyte whatever it holds) is followed to its
// end without being kept: 64 MiB of such junk runs under a memory limit of
// 128 MiB, and gives the list the rules give.
TEST_F(Fault, JunkNeedsNoMoreMemoryThanABook) {
  if (addresssanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: a memory limit "
                    "cannot be tried under it";
  }
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t found;
  };
  const std::size_t mib = 1 << 20;
  const Case cases[] = {
      {"NUL bytes", "Alpha " + std::string(64 * mib, '\0') + " omega", 2},
      {"punctuation", "Alpha " + std::string(64 * mib, '!') + " omega", 2},
      {"one token with a mark inside", "Alpha wo.rd" + std::string(64 * mib, 'x') + " omega", 2},
      // Letters and NUL bytes, as in a disk image: no word is that long.
      {"a word followed by NUL bytes", "Alpha hello" + std::string(64 * mib, '\0') + " omega", 2},
      {"one word of letters", "Alpha " + std::string(64 * mib, 'W') + " omega", 2},
      {"one word of letters and a mark", "Alpha " + std::string(64 * mib, 'W') + ". omega", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("junk.txt", c.bytes);
    const result r = rununderamemorylimit("junk.txt\n\nc\nc\n");
    EXPECT_EQ(0, r.status) << tail(r.screen, 1000);
    EXPECT_TRUE(contains(r.screen, counts(c.found, 2))) << tail(r.screen, 1000);
    EXPECT_EQ(listfile(wordsof({"alpha", "omega"})), get("wordlist.txt"));
  }
}

// A screen that goes away (a pipe whose reader has quit) must neither stop
// the save nor change the exit status: the program still takes its answers.
// A shell leaves SIGPIPE at its default, so the program meets it so too.
TEST_F(Fault, ScreenThatGoesAway) {
  put("book.txt", textof({"Alpha", "beta", "gamma", "alpha"}));
  put("wordlist.txt", earlier);
  child program;
  ASSERT_TRUE(start(program, [] {
    signal(SIGPIPE, SIG_DFL);
    int gone[2];
    if (pipe(gone) != 0) _exit(124);
    close(gone[0]);
    dup2(gone[1], 1);
    close(gone[1]);
  }));
  program.write("book.txt\n\nc\nc\n");
  EXPECT_EQ(0, program.finish());
  EXPECT_EQ(listfile(wordsof({"alpha", "beta", "gamma"})), get("wordlist.txt"));
  EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
}

}  // namespace
