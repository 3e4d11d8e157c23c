// Files written while the program reads them, by writers that the file's
// size and time show and by one that only the system can see (through a
// writable shared mapping), and files whose system states a size that their
// bytes do not keep to.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ios>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fault.h"
#include "platform.h"
#include "screens.h"

namespace {

// Text of `size` bytes, distinct words one a line, said again as needed.
std::string textof(std::size_t size) {
  const std::string words = manywords(200000);
  std::string text;
  while (text.size() < size) text += words;
  text.resize(size);
  return text;
}

// The UTF-16 file (little-endian, with its mark) of an ASCII text.
std::string asutf16(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + 2 * ascii.size());
  for (const char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

// The masks of the events that `watch` holds now, in their order.
std::vector<std::uint32_t> eventsof(int watch) {
  std::vector<std::uint32_t> masks;
  pollfd p = {watch, POLLIN, 0};
  while (poll(&p, 1, 0) > 0) {
    alignas(inotify_event) char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      masks.push_back(e->mask);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  return masks;
}

// True when this runner may take a lease on a file of its own in `folder`:
// the program, run as it is, then may too.
bool canlease(const std::filesystem::path& folder) {
  const std::filesystem::path probe = folder / "lease.probe";
  std::ofstream(probe) << "probe";
  const int fd = open(probe.c_str(), O_RDONLY | O_CLOEXEC);
  const bool leased = fd >= 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
  if (fd >= 0) close(fd);
  std::filesystem::remove(probe);
  return leased;
}

// Maps `file` shared and writable, as a download client maps the file it
// fills, and closes the descriptor at once: the mapping alone holds the file
// open for writing. Then, while `more` says so, turns every a of it into an
// e and back, a pass at a time, with no new size and, once each page has
// been written, no new time. Sets `mapped` once the mapping is made.
void writethroughmapping(const std::filesystem::path& file, std::atomic<bool>& mapped,
                         const std::function<bool()>& more) {
  const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
  struct stat st;
  void* at = MAP_FAILED;
  if (fd >= 0 && fstat(fd, &st) == 0) {
    at = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd,
              0);
  }
  if (fd >= 0) close(fd);
  mapped = true;
  if (at == MAP_FAILED) {
    ADD_FAILURE() << "no writable mapping of " << file;
    return;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  char* const bytes = static_cast<char*>(at);
  do {
    for (std::size_t k = 0; k < size; ++k) {
      if (bytes[k] == 'a') {
        bytes[k] = 'e';
      } else if (bytes[k] == 'e') {
        bytes[k] = 'a';
      }
    }
  } while (more());
  munmap(at, size);
}

// Holds `program` (SIGSTOP) at its first read of the file that `watch`
// watches (an inotify watch made before the start: IN_ACCESS,
// IN_CLOSE_NOWRITE, IN_MODIFY), adding the events it sees to `masks`.
::testing::AssertionResult holdatfirstread(child& program, int watch,
                                           std::vector<std::uint32_t>* masks) {
  const auto deadline = clock_type::now() + patience;
  while (clock_type::now() < deadline) {
    pollfd p = {watch, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    bool read = false;
    for (const std::uint32_t mask : eventsof(watch)) {
      read = read || (mask & IN_ACCESS) != 0;
      masks->push_back(mask);
    }
    if (!read) continue;
    program.sendsignal(SIGSTOP);
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the program never read the file";
}

// How a run went whose input was changed while it was read.
struct heldrun {
  int status;
  std::string screen;
  bool held;  // the change came while the program read the file
};

// Holds `program`, just started with the answers that lead it to `file`, at
// its first read of it, while `change` runs on a thread of its own, as
// another program's write: where the program holds a lease, the change
// waits in its open until the program lets go, and the program is let go
// on (SIGCONT) once it waits so, or else once the change is done. The run
// is then finished, "c" at its wait. The change came while the file was
// read (`held`) when it waited on the lease and the program did not take
// the file (it had read it whole before the lease was asked for), or, with
// no lease, when the system saw the write before the program closed the
// file.
heldrun changewhileread(child& program, int watch, const std::filesystem::path& file,
                        const std::function<void()>& change) {
  std::vector<std::uint32_t> masks;
  EXPECT_TRUE(holdatfirstread(program, watch, &masks));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    change();
    done = true;
  });
  const bool leased = awaitwriter(file, done);
  program.sendsignal(SIGCONT);
  program.write("c\n");
  heldrun run = {program.finish(), program.screen(), false};
  writer.join();
  for (const std::uint32_t mask : eventsof(watch)) masks.push_back(mask);
  const auto first = [&](std::uint32_t wanted) {
    return std::find_if(masks.begin(), masks.end(),
                        [&](std::uint32_t mask) { return (mask & wanted) != 0; });
  };
  run.held = leased ? run.status != 0 : first(IN_MODIFY) < first(IN_CLOSE_NOWRITE);
  return run;
}

// An inotify watch on `file` for changewhileread.
int watchreads(const std::filesystem::path& file) {
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch >= 0 &&
      inotify_add_watch(watch, file.c_str(), IN_ACCESS | IN_CLOSE_NOWRITE | IN_MODIFY) < 0) {
    close(watch);
    return -1;
  }
  return watch;
}

// A book or a list to merge written to while the program reads it (a
// download still running, a sync client saving it again) gives words of no
// one version of it: the run says the file changed, ends with status 1 and
// leaves wordlist.txt as it was, whether the file is read in one part or in
// parts. The program is held at its first read of the file, the file is
// cut short, appended to or rewritten in place (the same size, a new
// modification time), and the program goes on. A run that had closed the
// file before the change (inotify tells the order) shows nothing and is
// tried again.
TEST_F(Fault, StopsAtAnInputWrittenWhileRead) {
  put("book.txt", "Alpha beta");
  using changefn = std::function<void(const std::filesystem::path&)>;
  const changefn cut = [](const std::filesystem::path& file) {
    std::filesystem::resize_file(file, std::size_t{1} << 20);
  };
  const changefn append = [](const std::filesystem::path& file) {
    std::ofstream(file, std::ios::binary | std::ios::app) << "appended words\n";
  };
  const changefn rewrite = [](const std::filesystem::path& file) {
    std::fstream(file, std::ios::binary | std::ios::in | std::ios::out) << "REWRITTEN";
  };
  // Under the size from which a file is read in parts, and well over it.
  const std::size_t onepart = std::size_t{8} << 20, parts = std::size_t{64} << 20;
  struct Case {
    const char* name;
    bool merged;  // the file changed is the list to merge, not the book
    std::size_t size;
    changefn change;
  };
  const Case cases[] = {
      {"a book cut short, in one part", false, onepart, cut},
      {"a book appended to, in parts", false, parts, append},
      {"a book rewritten in place, in parts", false, parts, rewrite},
      {"a list to merge cut short, in parts", true, parts, cut},
      {"a list to merge appended to, in one part", true, onepart, append},
      {"a list to merge rewritten in place, in one part", true, onepart, rewrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = textof(c.size);
    bool held = false;
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
      put("wordlist.txt", earlier);
      put("changing.txt", text);
      // An old time, so that the rewrite gives a new one.
      std::filesystem::last_write_time(
          path("work/changing.txt"),
          std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
      const int watch = watchreads(path("work/changing.txt"));
      ASSERT_GE(watch, 0);
      child program;
      ASSERT_TRUE(start(program));
      program.write(c.merged ? "book.txt\ny\nchanging.txt\n" : "changing.txt\n");
      const heldrun run = changewhileread(program, watch, path("work/changing.txt"),
                                          [&] { c.change(path("work/changing.txt")); });
      close(watch);
      held = run.held;
      if (!held) continue;
      EXPECT_EQ(1, run.status);
      EXPECT_EQ(opening + (c.merged ? merging : "") + changedfile + press, run.screen);
      EXPECT_EQ(earlier, get("wordlist.txt"));
    }
    EXPECT_TRUE(held) << "the program read the file whole before it changed, every time";
  }
}

// A book or a list to merge written through another program's writable
// shared mapping (as a download or torrent client fills a file it made at
// full size) changes with no new size and, once each page has been written,
// no new time: only the system can tell that a writer holds it. Where the
// runner may take a lease, such a file is refused with status 1 and the
// list kept: mapped before the run, as busy, in the words Windows gives for
// a file that another program writes; mapped while it is read, as changed.
// On the scratch folder's file system and on a tmpfs, in parts, as UTF-16
// and as a list to merge, every one was taken, its list of no one version.
TEST_F(Fault, RefusesAFileWrittenThroughAMapping) {
  const std::string book = textof(std::size_t{24} << 20);  // read in parts
  const std::string list = textof(std::size_t{12} << 20);  // in one part
  struct Case {
    const char* name;
    bool merged, utf16, whileread;
  };
  const Case cases[] = {
      {"a book, mapped before the run", false, false, false},
      {"a book in UTF-16, mapped before the run", false, true, false},
      {"a list to merge, mapped before the run", true, false, false},
      {"a book, mapped while it is read", false, false, true},
      {"a book in UTF-16, mapped while it is read", false, true, true},
      {"a list to merge, mapped while it is read", true, false, true},
  };
  for (const bool tmpfs : {false, true}) {
    SCOPED_TRACE(tmpfs ? "on a tmpfs" : "in the scratch folder");
    std::string why;
    if (tmpfs && !mounttmpfs("size=256m", &why)) {
      std::cout << "skipped on a tmpfs: " << why << "\n";
      continue;
    }
    if (!canlease(path("work"))) {
      std::cout << "skipped " << (tmpfs ? "on a tmpfs" : "in the scratch folder")
                << ": the runner may take no lease there\n";
      continue;
    }
    put("book.txt", "Alpha beta");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string text = c.utf16 ? asutf16(c.merged ? list : book) : c.merged ? list : book;
      const std::string answers = c.merged ? "book.txt\ny\nmapped.txt\n" : "mapped.txt\n";
      const std::string asked = opening + (c.merged ? merging : "");
      const std::filesystem::path mapped = path("work/mapped.txt");
      if (!c.whileread) {
        put("wordlist.txt", earlier);
        put("mapped.txt", text);
        std::atomic<bool> ready{false}, stop{false};
        std::thread writer(
            [&] { writethroughmapping(mapped, ready, [&] { return !stop.load(); }); });
        awaitwriter(mapped, ready);
        const result r = run(answers + "c\n");
        stop = true;
        writer.join();
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(asked + notread("Device or resource busy") + press, r.screen);
        EXPECT_EQ(earlier, get("wordlist.txt"));
        continue;
      }
      bool held = false;
      for (int attempt = 0; attempt < 5 && !held; ++attempt) {
        put("wordlist.txt", earlier);
        put("mapped.txt", text);
        const int watch = watchreads(mapped);
        ASSERT_GE(watch, 0);
        child program;
        ASSERT_TRUE(start(program));
        program.write(answers);
        std::atomic<bool> ready{false};
        const heldrun run = changewhileread(program, watch, mapped, [&] {
          writethroughmapping(mapped, ready, [] { return false; });
        });
        close(watch);
        held = run.held;
        if (!held) continue;
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(asked + changedfile + press, run.screen);
        EXPECT_EQ(earlier, get("wordlist.txt"));
      }
      EXPECT_TRUE(held) << "the program read the file whole before it was mapped, every time";
    }
  }
}

// Where the runner may take a lease, the program holds one on its input
// while it reads it, and on nothing at a prompt or a wait: another program
// may open the book for writing there at once, and a second run reads and
// replaces the list to merge while the first, held in its read of the same
// list, holds a lease on it; both runs save. (No lease was held at all.)
TEST_F(Fault, HoldsALeaseOnlyWhileItReads) {
  if (!canlease(path("work"))) GTEST_SKIP() << "the runner may take no lease here";
  put("book.txt", textof(std::size_t{8} << 20));
  put("more.txt", "Gamma delta");
  put("wordlist.txt", textof(std::size_t{12} << 20));
  const std::filesystem::path book = path("work/book.txt"), list = path("work/wordlist.txt");
  int watch = watchreads(book);
  ASSERT_GE(watch, 0);
  child first;
  ASSERT_TRUE(start(first));
  first.write("book.txt\n");
  std::vector<std::uint32_t> masks;
  ASSERT_TRUE(holdatfirstread(first, watch, &masks));
  close(watch);
  EXPECT_EQ("ACTIVE", leaseon(book)) << "no lease on the book while it is read";
  first.sendsignal(SIGCONT);
  ASSERT_TRUE(first.waitsafter(appendquestion));
  EXPECT_EQ("", leaseon(book)) << "a lease on the book at the merge question";
  const int writer = open(book.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(writer, 0) << "the book could not be opened for writing at the merge question";
  if (writer >= 0) close(writer);

  watch = watchreads(list);
  ASSERT_GE(watch, 0);
  first.write("y\nwordlist.txt\n");
  ASSERT_TRUE(holdatfirstread(first, watch, &masks));
  close(watch);
  EXPECT_EQ("ACTIVE", leaseon(list)) << "no lease on the list while it is read";
  const result second = run("more.txt\ny\nwordlist.txt\nc\nc\n");
  EXPECT_EQ(0, second.status) << tail(second.screen, 600);
  first.sendsignal(SIGCONT);
  ASSERT_TRUE(first.waitsafter(press));
  EXPECT_EQ("", leaseon(list)) << "a lease on the list at the wait";
  first.write("c\nc\n");
  EXPECT_EQ(0, first.finish()) << tail(first.screen(), 600);
  EXPECT_EQ((words{"book.txt", "more.txt", "wordlist.txt"}), files());
}

// Files that the system makes as they are read state sizes that their bytes
// do not keep to: 0 in /proc, 4096 in /sys. Nobody writes them, and their
// time stays: each is read as the bytes it gives, to its end, as the book or
// as the list to merge, and gives the screens and the list that a plain
// copy of those bytes gives. Every one was refused as changed.
TEST_F(Fault, ReadsFilesWhoseStatedSizeIsWrong) {
  put("book.txt", "Alpha beta");
  const std::string names[] = {"/proc/version", "/proc/cpuinfo", "/proc/meminfo",
                               "/sys/devices/system/cpu/online"};
  for (const std::string& name : names) {
    for (const bool merged : {false, true}) {
      SCOPED_TRACE(name + (merged ? " as the list to merge" : " as the book"));
      std::ifstream in(name, std::ios::binary);
      if (!in) {
        std::cout << "skipped " << name << ": there is none here\n";
        continue;
      }
      put("copy.txt", std::string(std::istreambuf_iterator<char>(in), {}));
      const auto answers = [merged](const std::string& file) {
        return merged ? "book.txt\ny\n" + file + "\nc\nc\n" : file + "\n\nc\nc\n";
      };
      put("wordlist.txt", earlier);
      const result copied = run(answers("copy.txt"));
      const std::string list = get("wordlist.txt");
      put("wordlist.txt", earlier);
      const result r = run(answers(name));
      EXPECT_EQ(0, copied.status) << copied.screen;
      EXPECT_EQ(0, r.status);
      EXPECT_EQ(copied.screen, r.screen);
      EXPECT_EQ(list, get("wordlist.txt"));
    }
  }
}

}  // namespace
