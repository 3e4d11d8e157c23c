// Faults tried for real on the running program: writes that fail at the
// start, in the middle and at the rename; the program killed at its first
// wait and while it writes; runs that save in one folder at once; the save's
// system calls as strace sees them; the user's own files beside the list; its
// input closed or cut at every prompt and wait; and inputs that are no
// ordinary text. The tests run as root in CI, where a
// read-only folder stops nothing, so each fault is one that stops root too: a
// small tmpfs, a file size limit, an immutable file, a mount point.
//
// The program runs in a scratch folder as a child process (platform.h) whose
// standard input and screen are pipes, so a test can act while it waits.

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform.h"
#include "savelist.h"
#include "scratch.h"
#include "screens.h"
#include "trelk.h"
#include "wordfiles.h"

namespace {

using words = std::vector<std::string>;
using clock_type = std::chrono::steady_clock;

// Long enough for a slow, shared machine; a hang fails long before the
// test's own timeout.
constexpr std::chrono::seconds patience(60);

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// `count` (at most 26 to the 4th) distinct words of eight letters, one a
// line, in ascending order: their own word list.
std::string manywords(std::size_t count) {
  std::string text;
  text.reserve(count * 9);
  for (std::size_t i = 0; i < count; ++i) {
    std::string word = "wordxxxx";
    std::size_t n = i;
    for (std::size_t k = 7; k >= 4; --k, n /= 26) word[k] = static_cast<char>('a' + n % 26);
    text += word + "\n";
  }
  return text;
}

std::size_t countof(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) {
    ++count;
  }
  return count;
}

std::string tail(const std::string& text, std::size_t size) {
  return text.substr(text.size() - std::min(text.size(), size));
}

const std::filesystem::path exe = ORVANTIL_EXE;

struct result {
  int status;
  std::string screen;
};

class Fault : public workfolder {
 protected:
  void TearDown() override {
    for (const std::filesystem::path& file : immutable_) setimmutable(file, false);
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    workfolder::TearDown();
  }

  // Starts the program in work/, `inchild` run just before it starts.
  ::testing::AssertionResult start(child& program, const std::function<void()>& inchild = {}) {
    std::string err;
    if (program.start(exe, path("work"), inchild, &err)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the program could not be started: " << err;
  }

  // Runs the program in work/ with `answers` as all of its input. A program
  // that ends early cannot take them all; its screen shows why.
  result run(const std::string& answers, const std::function<void()>& inchild = {}) {
    child program;
    EXPECT_TRUE(start(program, inchild));
    program.write(answers);
    const int status = program.finish();
    return {status, program.screen()};
  }

  // Runs the program as run does, with 128 MiB of address space: enough for
  // a book, not for a word of 64 MiB.
  result rununderamemorylimit(const std::string& answers) {
    return run(answers, [] {
      const rlimit limit = {128 << 20, 128 << 20};
      setrlimit(RLIMIT_AS, &limit);
    });
  }

  // Mounts a tmpfs with `options` on work/; false, with the reason, when this
  // machine does not let us.
  bool mounttmpfs(const std::string& options, std::string* why) {
    const std::string dir = path("work").string();
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      *why = std::strerror(errno);
      return false;
    }
    mounts_.push_back(dir);
    return true;
  }

  // Binds `from` over `onto`, so that `onto` is a mount point.
  bool bind(const std::string& from, const std::string& onto, std::string* why) {
    if (mount(path(from).c_str(), path(onto).c_str(), nullptr, MS_BIND, nullptr) != 0) {
      *why = std::strerror(errno);
      return false;
    }
    mounts_.push_back(path(onto).string());
    return true;
  }

  // Makes the program run as the unprivileged user "nobody" (65534), for
  // faults that root would not meet. In the child, before the program starts.
  static void asnobody() {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
  }
  // True when the program can be run as nobody here: root may change user,
  // and nobody may reach the program.
  bool canrunasnobody() {
    if (geteuid() != 0) return false;
    return run("", [] {
             asnobody();
             _exit(access(ORVANTIL_EXE, X_OK) == 0 ? 0 : 124);
           }).status == 0;
  }

  // Marks a file immutable: nobody, root included, may change, replace or
  // remove it.
  bool setimmutable(const std::filesystem::path& file, bool on, std::string* why = nullptr) {
    const int fd = open(file.c_str(), O_RDONLY);
    int flags = 0;
    bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (!ok && why) *why = std::strerror(errno);
    if (fd >= 0) close(fd);
    if (ok && on) immutable_.push_back(file);
    return ok;
  }

  // Checks the end of a run whose list could not be saved.
  void expectunsaved(const result& r, const std::string& reason, const std::string& earlier) {
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(contains(r.screen, notsaved(reason) + press)) << r.screen;
    EXPECT_EQ(earlier, get("wordlist.txt"));
  }

 private:
  std::vector<std::string> mounts_;
  std::vector<std::filesystem::path> immutable_;
};

const std::string earlier = "earlier\nlist\n";

// Limits the size of every file the program writes. The signal that the
// system sends for a write past the limit is left at its default, which ends
// a program that does not ignore it; no core file is written.
std::function<void()> filelimit(rlim_t bytes) {
  return [bytes] {
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    const rlimit nocore = {0, 0};
    setrlimit(RLIMIT_CORE, &nocore);
  };
}

// The list cannot even be started: the temporary file cannot be created, or
// its first bytes cannot be written.
TEST_F(Fault, WriteFailsAtTheStart) {
  put("book.txt", "Alpha beta gamma");
  put("wordlist.txt", earlier);

  // A file size limit of nothing at all.
  expectunsaved(run("book.txt\n\nc\n", filelimit(0)), "File too large", earlier);
  EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
}

// A folder that the user may not write to. Root may write anywhere, so as
// root the program runs as the unprivileged user "nobody" (65534) instead.
TEST_F(Fault, WriteFailsInAFolderThatMayNotBeWritten) {
  put("book.txt", "Alpha beta gamma");
  put("wordlist.txt", earlier);
  const bool root = geteuid() == 0;
  if (root) {
    if (!canrunasnobody()) GTEST_SKIP() << "the program cannot run as nobody here";
  } else {
    std::filesystem::permissions(path("work"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
  }
  const result r = run("book.txt\n\nc\n", root ? std::function<void()>(asnobody) : nullptr);
  if (!root) {
    std::filesystem::permissions(path("work"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  expectunsaved(r, "Permission denied", earlier);
  EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
}

// No thread to be had: the user's limit on processes is reached, as in a
// container with few process ids to spare. Were a big file shared out
// between threads, the program would have to read it alone, not crash.
TEST_F(Fault, NoThreadToBeHad) {
  if (!canrunasnobody()) {
    GTEST_SKIP() << "the program cannot run as nobody here, and root has no process limit";
  }
  std::filesystem::permissions(path("work"), std::filesystem::perms::all);
  // A book read in two parts, and a corpus read in partitions on every core.
  for (const std::size_t count : {400000u, 456976u}) {
    SCOPED_TRACE(count);
    std::string book = manywords(count);  // 3.6 MB in lines, or 4.1 MB
    if (count == 456976u) {
      // Eight-letter words all over again, to pass the size that partitions.
      const std::string again = book;
      while (book.size() < (20u << 20)) book += again;
    }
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
    EXPECT_TRUE(get("wordlist.txt") == manywords(count)) << "wordlist.txt is not the whole list";
  }
}

// The folder is gone by the time the list is saved: a removable disk pulled
// out while the program waits at the merge question.
TEST_F(Fault, FolderVanishesBeforeTheSave) {
  put("book.txt", "Alpha beta gamma");
  child program;
  ASSERT_TRUE(start(program));
  ASSERT_TRUE(program.waitsafter(filenameprompt));
  program.write("book.txt\n");
  ASSERT_TRUE(program.waitsafter(appendquestion));
  std::filesystem::remove_all(path("work"));
  program.write("\n");
  EXPECT_EQ(1, program.finish());
  EXPECT_TRUE(contains(program.screen(),
                       counts(3, 3) + dumping + notsaved("No such file or directory") + press))
      << program.screen();
  EXPECT_FALSE(std::filesystem::exists(path("work")));
}

// A tmpfs with no room: first with no inode for the temporary file, then
// with no byte for its contents. The book lives outside it.
TEST_F(Fault, WriteFailsAtTheStartOfAFullDisk) {
  write("book.txt", "Alpha beta gamma");
  std::string why;
  // Two inodes: the folder itself and the earlier list.
  if (!mounttmpfs("size=64k,nr_inodes=2", &why)) GTEST_SKIP() << "cannot mount a tmpfs: " << why;
  put("wordlist.txt", earlier);
  expectunsaved(run("../book.txt\n\nc\n"), "No space left on device", earlier);
  EXPECT_EQ((words{"wordlist.txt"}), files());

  umount2(path("work").c_str(), MNT_DETACH);
  ASSERT_TRUE(mounttmpfs("size=64k", &why)) << why;
  put("wordlist.txt", earlier);
  {
    // Fill the disk to its last byte.
    std::ofstream filler(path("work/filler"), std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  expectunsaved(run("../book.txt\n\nc\n"), "No space left on device", earlier);
  EXPECT_EQ((words{"filler", "wordlist.txt"}), files());
}

// The list is larger than the program's write buffer, so the disk fills and
// the size limit strikes in the middle of writing it, not at the end. (The
// size limit once ended the program there, silently, leaving the temporary
// file behind.)
TEST_F(Fault, WriteFailsInTheMiddle) {
  write("book.txt", manywords(300000));  // a list of 2.7 MB
  put("wordlist.txt", earlier);
  const result limited = run("../book.txt\n\nc\n", filelimit(1536 << 10));
  expectunsaved(limited, "File too large", earlier);
  EXPECT_TRUE(contains(limited.screen, counts(300000, 300000)));
  EXPECT_EQ((words{"wordlist.txt"}), files());

  std::string why;
  if (!mounttmpfs("size=2m", &why)) GTEST_SKIP() << "cannot mount a tmpfs: " << why;
  put("wordlist.txt", earlier);
  expectunsaved(run("../book.txt\n\nc\n"), "No space left on device", earlier);
  EXPECT_EQ((words{"wordlist.txt"}), files());
}

// The list is written whole, but cannot take the earlier one's place: the
// earlier one may not be replaced, or is a mount point.
TEST_F(Fault, RenameFailsOverAnImmutableList) {
  put("book.txt", "Alpha beta gamma");
  put("wordlist.txt", earlier);
  std::string why;
  if (!setimmutable(path("work/wordlist.txt"), true, &why)) {
    GTEST_SKIP() << "cannot make a file immutable here: " << why;
  }
  expectunsaved(run("book.txt\n\nc\n"), "Operation not permitted", earlier);
  EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
}

TEST_F(Fault, RenameFailsOverAMountPoint) {
  put("book.txt", "Alpha beta gamma");
  put("wordlist.txt", earlier);
  write("other.txt", "bound\nlist\n");
  std::string why;
  if (!bind("other.txt", "work/wordlist.txt", &why)) {
    GTEST_SKIP() << "cannot bind-mount here: " << why;
  }
  expectunsaved(run("book.txt\n\nc\n"), "Device or resource busy", "bound\nlist\n");
  EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
}

// The list is on disk before the first wait: killing the program there loses
// nothing.
TEST_F(Fault, KilledAtTheFirstWait) {
  put("book.txt", "Alpha beta gamma alpha");
  put("wordlist.txt", earlier);
  child program;
  ASSERT_TRUE(start(program));
  ASSERT_TRUE(program.waitsafter(filenameprompt));
  program.write("book.txt\n");
  ASSERT_TRUE(program.waitsafter(appendquestion));
  program.write("\n");
  ASSERT_TRUE(program.waitsafter(press));
  EXPECT_EQ(listof({"alpha", "beta", "gamma"}), get("wordlist.txt"));
  program.kill();
  EXPECT_EQ(-SIGKILL, program.finish());
  EXPECT_EQ(listof({"alpha", "beta", "gamma"}), get("wordlist.txt"));
  EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
}

// The program killed while it writes the list leaves the earlier list whole
// and at most a partial temporary file, which the next run clears away.
TEST_F(Fault, KilledWhileWriting) {
  const std::string book = manywords(400000);  // a list of 3.6 MB, four write buffers
  put("book.txt", book);
  put("wordlist.txt", earlier);

  // SIGKILL as soon as the first buffer of the list is on disk, well before
  // the other three are. Should the kill still come after the rename, the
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
    bool killed = false;
    const auto deadline = clock_type::now() + patience;
    while (!killed && clock_type::now() < deadline) {
      pollfd p = {watch, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      alignas(inotify_event) char events[4096];
      const ssize_t got = ::read(watch, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        if (e->len > 0 && istempname(e->name, "wordlist.txt")) {
          program.kill();
          killed = true;
          break;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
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

// One system call in an strace log: "openat(AT_FDCWD, "x", O_RDONLY) = 3"
// has the name "openat", the arguments "AT_FDCWD, "x", O_RDONLY" and the
// result "3".
struct syscall {
  std::string line, name, args, result;
};

// The calls of an strace log, without the process ids that -f puts first.
std::vector<syscall> tracecalls(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::vector<syscall> calls;
  for (std::string line; std::getline(in, line);) {
    const std::size_t start = line.find_first_not_of("0123456789 ");
    const std::size_t open = line.find('(');
    // strace pads short calls to a column: "flock(3, LOCK_EX)     = 0".
    const std::size_t equals = line.rfind(" = ");
    const std::size_t close = equals == std::string::npos ? equals : line.rfind(')', equals);
    if (start == std::string::npos || open == std::string::npos || close == std::string::npos ||
        close < open) {
      continue;  // a signal, an exit, a call cut in two by another thread
    }
    std::string result = line.substr(equals + 3);
    result = result.substr(0, result.find(' '));
    calls.push_back({line.substr(start), line.substr(start, open - start),
                     line.substr(open + 1, close - open - 1), result});
  }
  return calls;
}

// The first of `calls` from `from` on that `is` says is the one, or
// calls.size().
std::size_t findcall(const std::vector<syscall>& calls,
                     const std::function<bool(const syscall&)>& is, std::size_t from = 0) {
  for (std::size_t i = from; i < calls.size(); ++i) {
    if (is(calls[i])) return i;
  }
  return calls.size();
}

// The name that an open or openat call opens, without its quotes.
std::string openedname(const syscall& call) {
  const std::size_t first = call.args.find('"');
  const std::size_t last = call.args.find('"', first + 1);
  if (first == std::string::npos || last == std::string::npos) return "";
  return call.args.substr(first + 1, last - first - 1);
}

bool isopen(const syscall& call) { return call.name == "openat" || call.name == "open"; }

// The save as the running program makes it, seen by strace: the folder held
// open, and every name below taken in it; the stale file of a killed run
// opened for writing (NFS locks only such a file), removed under its lock;
// the temporary file created exclusively, without following links, with the
// list's mode, owner and group, and locked; written, flushed, renamed over
// the list; the folder flushed after. No other name is touched.
TEST_F(Fault, SavesByTheProtocol) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is missing here, or may not trace (.ci/run installs it)";
  }
  put("book.txt", "Alpha beta gamma");
  put("wordlist.txt", earlier);
  ASSERT_EQ(0, chmod(path("work/wordlist.txt").c_str(), 0640));
  const std::string stale = "wordlist.txt.orvantil-00000000dead.tmp";
  put(stale, "half a list of a killed run");
  put("wordlist.txt.tmp", "the user's own");
  write("answers", "book.txt\n\nc\nc\n");
  // LeakSanitizer's check traces the program itself, which strace already does.
  const std::string command =
      "cd '" + path("work").string() +
      "' && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o ../trace -e trace=open,openat,creat,"
      "flock,write,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat,fchmod,fchown,close "
      "'" +
      exe.string() + "' < ../answers > ../screen";
  ASSERT_EQ(0, std::system(command.c_str()));
  EXPECT_EQ(listof({"alpha", "beta", "gamma"}), get("wordlist.txt"));
  EXPECT_EQ((words{"book.txt", "wordlist.txt", "wordlist.txt.tmp"}), files());

  const std::vector<syscall> calls = tracecalls(path("trace"));
  std::string seen;  // the calls of the save, shown when a step is missing
  for (const syscall& call : calls) {
    if (!contains(call.line, "write(1,") && !contains(call.line, ".so") &&
        !contains(call.line, "/proc/")) {
      seen += call.line + "\n";
    }
  }
  SCOPED_TRACE("the save's calls:\n" + seen);
  const std::size_t none = calls.size();
  const auto is = [](const char* name, const std::string& args, const std::string& result) {
    return [=](const syscall& call) {
      return call.name == name && call.args == args && call.result == result;
    };
  };

  // The folder, held open.
  const std::size_t held = findcall(calls, [](const syscall& call) {
    return isopen(call) && openedname(call) == "." && contains(call.args, "O_DIRECTORY") &&
           !contains(call.args, "O_NONBLOCK");  // opendir's is another
  });
  ASSERT_NE(none, held);
  const std::string folder = calls[held].result;
  const auto infolder = [&](const syscall& call) { return call.args.rfind(folder + ", ", 0) == 0; };

  // The stale file: opened for writing without following a link, locked,
  // removed.
  const std::size_t stalefound = findcall(calls, [&](const syscall& call) {
    return isopen(call) && openedname(call) == stale && contains(call.args, "O_NOFOLLOW");
  });
  ASSERT_NE(none, stalefound);
  EXPECT_TRUE(contains(calls[stalefound].args, "O_RDWR"));
  EXPECT_TRUE(infolder(calls[stalefound]));
  const std::string stalefd = calls[stalefound].result;
  const std::size_t stalelocked =
      findcall(calls, is("flock", stalefd + ", LOCK_EX|LOCK_NB", "0"), stalefound);
  const std::size_t staleremoved =
      findcall(calls, is("unlinkat", folder + ", \"" + stale + "\", 0", "0"), stalelocked);
  EXPECT_NE(none, staleremoved);

  // The new list.
  const std::size_t created = findcall(calls, [](const syscall& call) {
    return isopen(call) && istempname(openedname(call), "wordlist.txt") &&
           contains(call.args, "O_CREAT");
  });
  ASSERT_NE(none, created);
  const std::string temp = openedname(calls[created]), fd = calls[created].result;
  for (const char* flag : {"O_CREAT", "O_EXCL", "O_NOFOLLOW", ", 0640"}) {
    EXPECT_TRUE(contains(calls[created].args, flag)) << flag;
  }
  EXPECT_TRUE(infolder(calls[created]));
  EXPECT_GT(created, staleremoved);
  const std::size_t locked = findcall(calls, is("flock", fd + ", LOCK_EX|LOCK_NB", "0"), created);
  // The list's owner and group (root's here) before its mode.
  const std::size_t owned = findcall(calls, is("fchown", fd + ", 0, 0", "0"), locked);
  EXPECT_NE(none, owned);
  EXPECT_NE(none, findcall(calls, is("fchmod", fd + ", 0640", "0"), owned));
  const std::size_t wrote =
      findcall(calls, is("write", fd + ", \"alpha\\nbeta\\ngamma\\n\", 17", "17"), locked);
  const std::size_t synced = findcall(
      calls,
      [&](const syscall& call) {
        return (call.name == "fdatasync" || call.name == "fsync") && call.args == fd &&
               call.result == "0";
      },
      wrote);
  const std::size_t renamed = findcall(
      calls,
      [&](const syscall& call) {
        return (call.name == "renameat" || call.name == "renameat2") &&
               call.args.rfind(folder + ", \"" + temp + "\", " + folder + ", \"wordlist.txt\"",
                               0) == 0 &&
               call.result == "0";
      },
      synced);
  EXPECT_NE(none, locked);
  EXPECT_NE(none, wrote);
  EXPECT_NE(none, synced);
  ASSERT_NE(none, renamed);
  // Until the file is closed: its number may then be reused (by
  // AddressSanitizer's own checks, for one).
  const std::size_t closed = findcall(calls, is("close", fd, "0"), synced);
  EXPECT_NE(none, closed);
  EXPECT_GE(findcall(
                calls,
                [&](const syscall& call) {
                  return call.name == "write" && call.args.rfind(fd + ",", 0) == 0;
                },
                synced),
            closed)
      << "a write after the flush";
  EXPECT_NE(none, findcall(calls, is("fsync", folder, "0"), renamed));

  // Every open of a temporary name refuses links, and every create is
  // exclusive; the user's wordlist.txt.tmp is never even looked at; nothing
  // but the stale file is removed.
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const syscall& call = calls[i];
    SCOPED_TRACE(call.line);
    if (isopen(call) && contains(call.args, ".orvantil-")) {
      EXPECT_TRUE(contains(call.args, "O_NOFOLLOW"));
      EXPECT_TRUE(!contains(call.args, "O_CREAT") || contains(call.args, "O_EXCL"));
    }
    EXPECT_FALSE(contains(call.args, "wordlist.txt.tmp\""));
    EXPECT_TRUE(call.name.rfind("unlink", 0) != 0 || i == staleremoved);
  }
}

// The user's own files beside the list stay what they are: a file named
// wordlist.txt.tmp, a list only its owner may read, a list that is a link
// into a synced folder. Of the temporary files beside the list only a killed
// run's goes: not a live run's (its lock held here), nor a link or a FIFO
// planted at such a name.
TEST_F(Fault, KeepsTheUsersFiles) {
  put("book.txt", "Alpha beta gamma");
  const std::string list = listof({"alpha", "beta", "gamma"});
  const auto modeof = [this](const std::string& name) {
    struct stat st;
    return stat(path(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  // The program runs with a umask that would cut the bits of a new file.
  const auto strictumask = [] { umask(077); };
  {
    SCOPED_TRACE("a file of the user's named wordlist.txt.tmp; the list's mode");
    put("wordlist.txt.tmp", "the user's own");
    // (A list that nobody may write is refused: RefusesAListThatMayNotBeWritten.)
    for (const mode_t mode : {0600u, 0664u, 0604u}) {
      SCOPED_TRACE(mode);
      put("wordlist.txt", earlier);
      ASSERT_EQ(0, chmod(path("work/wordlist.txt").c_str(), mode));
      EXPECT_EQ(0, run("book.txt\n\nc\nc\n", strictumask).status);
      EXPECT_EQ(list, get("wordlist.txt"));
      EXPECT_EQ(mode, modeof("work/wordlist.txt"));
    }
    EXPECT_EQ("the user's own", get("wordlist.txt.tmp"));
    EXPECT_EQ((words{"book.txt", "wordlist.txt", "wordlist.txt.tmp"}), files());
    std::filesystem::remove(path("work/wordlist.txt"));
    std::filesystem::remove(path("work/wordlist.txt.tmp"));
  }
  {
    SCOPED_TRACE("a list that is a link into a synced folder, merged into itself");
    std::filesystem::create_directory(path("synced"));
    write("synced/list.txt", listof({"aardvark", "zither"}));
    std::filesystem::create_symlink("../synced/list.txt", path("work/wordlist.txt"));
    EXPECT_EQ(0, run("book.txt\ny\nwordlist.txt\nc\nc\n").status);
    EXPECT_EQ(std::filesystem::path("../synced/list.txt"),
              std::filesystem::read_symlink(path("work/wordlist.txt")));
    EXPECT_EQ(listof({"aardvark", "alpha", "beta", "gamma", "zither"}), read("synced/list.txt"));
    EXPECT_EQ(words{"list.txt"}, listing("synced"));
    // A link through a link, to a list that is not there yet.
    std::filesystem::remove(path("work/wordlist.txt"));
    std::filesystem::create_symlink("../synced/link", path("work/wordlist.txt"));
    std::filesystem::create_symlink("new.txt", path("synced/link"));
    EXPECT_EQ(0, run("book.txt\n\nc\nc\n").status);
    EXPECT_TRUE(std::filesystem::is_symlink(path("work/wordlist.txt")));
    EXPECT_TRUE(std::filesystem::is_symlink(path("synced/link")));
    EXPECT_EQ(list, read("synced/new.txt"));
    EXPECT_EQ((words{"link", "list.txt", "new.txt"}), listing("synced"));
    EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
    std::filesystem::remove(path("work/wordlist.txt"));
  }
  {
    SCOPED_TRACE("temporary names: a live run's, a killed run's, planted links and a FIFO");
    put("wordlist.txt", earlier);
    write("victim.txt", "someone else's file");
    const std::string live = "wordlist.txt.orvantil-000000000001.tmp";
    const std::string killed = "wordlist.txt.orvantil-000000000002.tmp";
    const std::string link = "wordlist.txt.orvantil-000000000003.tmp";
    const std::string nowhere = "wordlist.txt.orvantil-000000000004.tmp";
    const std::string fifo = "wordlist.txt.orvantil-000000000005.tmp";
    put(live, "a live run's half list");
    put(killed, "a killed run's half list");
    std::filesystem::create_symlink(path("victim.txt"), path("work/" + link));
    std::filesystem::create_symlink(path("made.txt"), path("work/" + nowhere));
    ASSERT_EQ(0, mkfifo(path("work/" + fifo).c_str(), 0600));
    const int held = open(path("work/" + live).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, flock(held, LOCK_EX));
    EXPECT_EQ(0, run("book.txt\n\nc\nc\n").status);
    EXPECT_EQ(list, get("wordlist.txt"));
    EXPECT_EQ((words{"book.txt", "wordlist.txt", live, link, nowhere, fifo}), files());
    EXPECT_EQ("a live run's half list", get(live));
    EXPECT_EQ("someone else's file", read("victim.txt"));
    EXPECT_FALSE(std::filesystem::exists(path("made.txt")));
    // Once its run is gone, a live run's file is a stale one.
    close(held);
    EXPECT_EQ(0, run("book.txt\n\nc\nc\n").status);
    EXPECT_EQ((words{"book.txt", "wordlist.txt", link, nowhere, fifo}), files());
  }
}

// The input closed, or cut in the middle of an answer, while the program
// waits at each prompt and wait in turn. The program sleeps at each one, and
// when the input ends it ends too, with the status that what it got deserves.
TEST_F(Fault, InputEndsAtEveryPromptAndWait) {
  put("book.txt", "Alpha beta");
  put("more.txt", "Gamma delta");
  put("wordlist.txt", earlier);
  const std::string merged = listof({"alpha", "beta", "delta", "gamma"});
  const std::string plain = listof({"alpha", "beta"});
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
  put("book.txt", "Alpha beta");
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
  put("book.txt", "Alpha beta");
  put("wordlist.txt", earlier);
  child program;
  ASSERT_TRUE(start(program, [] { fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK); }));
  EXPECT_EQ(1, program.finish(false));
  EXPECT_TRUE(contains(program.screen(), missingfile)) << program.screen();
  EXPECT_EQ(earlier, get("wordlist.txt"));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool addresssanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool addresssanitizer = true;
#else
constexpr bool addresssanitizer = false;
#endif
#else
constexpr bool addresssanitizer = false;
#endif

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
  // Distinct words of the longest length a word may have, a line each.
  const auto longwords = [](int count, char letter) {
    std::string text;
    for (int k = 0; k < count; ++k) {
      text += static_cast<char>('a' + k / 26);
      text += static_cast<char>('a' + k % 26);
      text += std::string(longesttoken - 2, letter) + "\n";
    }
    return text;
  };
  const Case cases[] = {
      {"a hundred and forty words of a mebibyte", longwords(140, 'w')},
      // A file this big is read in parts at once, cut at a line end after
      // its middle: memory must be able to run out in either.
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
    EXPECT_EQ(listof({"alpha", "omega"}), get("wordlist.txt"));
  }
}

// A screen that goes away (a pipe whose reader has quit) must neither stop
// the save nor change the exit status: the program still takes its answers.
// A shell leaves SIGPIPE at its default, so the program meets it so too.
TEST_F(Fault, ScreenThatGoesAway) {
  put("book.txt", "Alpha beta gamma alpha");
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
  EXPECT_EQ(listof({"alpha", "beta", "gamma"}), get("wordlist.txt"));
  EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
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
  const std::string nul(100000, '\0');
  const std::string separators = std::string(20000, ' ') + std::string(20000, '\t') +
                                 std::string(20000, '\n') + std::string(20000, '\v') +
                                 std::string(20000, '\f') + std::string(20000, '\r');
  const Case cases[] = {
      // A token of NUL bytes is a word of five bytes or more that begins with
      // NUL: counted as found, never listed.
      {"only NUL bytes", {{"nul.bin", nul}}, "nul.bin\n\nc\nc\n", 0, 1, 0, {}},
      {"NUL lines",
       {{"nul.txt", std::string("\0\0\0\0\n\0\0\0\0\n\0", 11)}},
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
       {{"my b\xc3\xb6ok \xd0\xba\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0.txt", "Mein Buch"},
        {"\xc3\x84ltere W\xc3\xb6rter", "Liste"}},
       "my b\xc3\xb6ok \xd0\xba\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0.txt\ny\n"
       "\xc3\x84ltere W\xc3\xb6rter\nc\nc\n",
       0,
       3,
       3,
       {"buch", "liste", "mein"}},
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
      EXPECT_EQ(listof(c.list), get("wordlist.txt"));
    } else {
      EXPECT_TRUE(contains(r.screen, missingfile)) << r.screen;
      EXPECT_EQ(earlier, get("wordlist.txt"));
    }
    EXPECT_EQ(press, tail(r.screen, press.size()));
  }
}

// The program run as nobody (65534) with `group` among its groups: a user who
// shares that group with others.
std::function<void()> asnobodyin(gid_t group) {
  return [group] {
    if (setgroups(1, &group) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
  };
}

struct ownership {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  bool operator==(const ownership& o) const {
    return uid == o.uid && gid == o.gid && mode == o.mode;
  }
};

std::ostream& operator<<(std::ostream& out, const ownership& o) {
  return out << "uid " << o.uid << ", gid " << o.gid << ", mode 0" << std::oct << o.mode
             << std::dec;
}

ownership ownershipof(const std::filesystem::path& file) {
  struct stat st;
  if (lstat(file.c_str(), &st) != 0) return {0, 0, 0};
  return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

// A list saved by another than its owner stays its owner's where the system
// lets it: root (sudo) keeps the owner and the group, a user of a shared
// folder the group. (The saver became the owner on every save: a user's
// private list saved with sudo was root's and unreadable to the user.)
TEST_F(Fault, KeepsTheListsOwnerAndGroup) {
  if (!canrunasnobody()) GTEST_SKIP() << "needs root, and the program run as nobody";
  put("book.txt", "Alpha beta gamma");
  const gid_t shared = 100;
  // A folder the group may write, without the sticky bit.
  ASSERT_EQ(0, chown(path("work").c_str(), 0, shared));
  ASSERT_EQ(0, chmod(path("work").c_str(), 0775));
  struct Case {
    const char* name;
    ownership list;
    std::function<void()> as;
    ownership saved;
  };
  const Case cases[] = {
      {"root saves a user's private list", {65534, 65534, 0600}, nullptr, {65534, 65534, 0600}},
      {"root saves a list of a user and a group",
       {4321, shared, 0640},
       nullptr,
       {4321, shared, 0640}},
      // Only root may give a file away: the saver owns it now, but the group
      // still has it.
      {"a user saves another's list in a group they share",
       {4321, shared, 0664},
       asnobodyin(shared),
       {65534, shared, 0664}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("wordlist.txt", earlier);
    ASSERT_EQ(0, chown(path("work/wordlist.txt").c_str(), c.list.uid, c.list.gid));
    ASSERT_EQ(0, chmod(path("work/wordlist.txt").c_str(), c.list.mode));
    const result r = run("book.txt\n\nc\nc\n", c.as);
    EXPECT_EQ(0, r.status) << r.screen;
    EXPECT_EQ(listof({"alpha", "beta", "gamma"}), get("wordlist.txt"));
    EXPECT_EQ(c.saved, ownershipof(path("work/wordlist.txt")));
    EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
  }
}

// In a sticky folder that anyone may write (a shared /tmp), anyone may plant
// a link named wordlist.txt. Such a link is followed only when it is the
// runner's or the folder owner's, the rule the kernel applies to an open
// through it (fs.protected_symlinks); another user's is refused as the
// kernel refuses it. (Another user's link made a root run replace the file
// it pointed at.)
TEST_F(Fault, FollowsLinksInASharedFolderOnlyAsTheKernelWould) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give links and folders to another user";
  put("book.txt", "Alpha beta gamma");
  const std::string list = listof({"alpha", "beta", "gamma"});
  const std::string notes = "private notes\n";
  const uid_t nobody = 65534;
  struct Case {
    const char* name;
    uid_t linkowner, folderowner;
    mode_t folder;
    bool followed;
  };
  const Case cases[] = {
      {"the runner's own link", 0, 0, 01777, true},
      {"another user's link", nobody, 0, 01777, false},
      {"the folder owner's link", nobody, nobody, 01777, true},
      {"another user's link in a folder that is not sticky", nobody, 0, 0777, true},
      {"another user's link in a sticky folder that others may not write", nobody, 0, 01775, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("notes.txt", notes);
    std::filesystem::remove(path("work/wordlist.txt"));
    std::filesystem::create_symlink("../notes.txt", path("work/wordlist.txt"));
    ASSERT_EQ(0, lchown(path("work/wordlist.txt").c_str(), c.linkowner, c.linkowner));
    ASSERT_EQ(0, chown(path("work").c_str(), c.folderowner, 0));
    ASSERT_EQ(0, chmod(path("work").c_str(), c.folder));
    const result r = run("book.txt\n\nc\nc\n");
    if (c.followed) {
      EXPECT_EQ(0, r.status) << r.screen;
      EXPECT_EQ(list, read("notes.txt"));
    } else {
      expectunsaved(r, "Permission denied", notes);
      EXPECT_EQ(notes, read("notes.txt"));
    }
    EXPECT_EQ(std::filesystem::path("../notes.txt"),
              std::filesystem::read_symlink(path("work/wordlist.txt")));
    EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
  }
}

// Only a plain file, or nothing, is replaced: a FIFO, a socket or a device at
// wordlist.txt or at the end of its links is left as it is, and the screen
// says why. (Each was replaced by a plain file; as root a link to /dev/null
// would have broken the system.)
TEST_F(Fault, ReplacesOnlyAPlainFile) {
  put("book.txt", "Alpha beta gamma");
  const auto fifo = [](const std::filesystem::path& at) { return mkfifo(at.c_str(), 0600) == 0; };
  // A null device of our own (root only), never the system's.
  const auto device = [](const std::filesystem::path& at) {
    return mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  };
  const auto socket = [](const std::filesystem::path& at) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, at.c_str(), sizeof address.sun_path - 1);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return bound;
  };
  struct Case {
    const char* name;
    std::function<bool(const std::filesystem::path&)> make;
    bool linked;  // wordlist.txt a link to it, in the folder above
    mode_t kind;
  };
  const Case cases[] = {
      {"a FIFO", fifo, false, S_IFIFO},      {"a link to a FIFO", fifo, true, S_IFIFO},
      {"a device", device, false, S_IFCHR},  {"a link to a device", device, true, S_IFCHR},
      {"a socket", socket, false, S_IFSOCK}, {"a link to a socket", socket, true, S_IFSOCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path("work/wordlist.txt"));
    std::filesystem::remove(path("thing"));
    const std::filesystem::path thing = c.linked ? path("thing") : path("work/wordlist.txt");
    if (!c.make(thing)) {
      std::cout << c.name << " cannot be made here: " << std::strerror(errno) << "\n";
      continue;
    }
    if (c.linked) std::filesystem::create_symlink("../thing", path("work/wordlist.txt"));
    const result r = run("book.txt\n\nc\nc\n");
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(contains(r.screen, counts(3, 3) + dumping + notsaved(notafile) + press))
        << r.screen;
    struct stat st;
    ASSERT_EQ(0, lstat(thing.c_str(), &st));
    EXPECT_EQ(c.kind, st.st_mode & S_IFMT);
    EXPECT_EQ(c.linked, std::filesystem::is_symlink(path("work/wordlist.txt")));
    EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
  }
}

// A list that nobody may write (0444: marked read-only), or that the runner
// may not write, is refused as opening it for writing would refuse it, and
// as Windows refuses a read-only file: "Permission denied", for root too.
// (Linux replaced it, since the rename asks only the folder.)
TEST_F(Fault, RefusesAListThatMayNotBeWritten) {
  if (!canrunasnobody()) GTEST_SKIP() << "needs root, and the program run as nobody";
  put("book.txt", "Alpha beta gamma");
  // A folder that anyone may write: only the list's own bits stand in the way.
  ASSERT_EQ(0, chmod(path("work").c_str(), 0777));
  struct Case {
    const char* name;
    ownership list;
    std::function<void()> as;
  };
  const Case cases[] = {
      {"marked read-only, saved by root", {0, 0, 0444}, nullptr},
      {"marked read-only for its owner alone, saved by root", {0, 0, 0400}, nullptr},
      {"a user's, marked read-only, saved by root", {65534, 65534, 0444}, nullptr},
      {"marked read-only, saved by its owner", {65534, 65534, 0444}, asnobody},
      {"writable by its owner alone, saved by another user", {0, 0, 0644}, asnobody},
      {"writable by others but not by its owner, saved by its owner",
       {65534, 65534, 0466},
       asnobody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("wordlist.txt", earlier);
    ASSERT_EQ(0, chown(path("work/wordlist.txt").c_str(), c.list.uid, c.list.gid));
    ASSERT_EQ(0, chmod(path("work/wordlist.txt").c_str(), c.list.mode));
    expectunsaved(run("book.txt\n\nc\nc\n", c.as), "Permission denied", earlier);
    EXPECT_EQ(c.list, ownershipof(path("work/wordlist.txt")));
    EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
  }
}

// wordlist.txt made to lead elsewhere while the program saves (held still
// just after its temporary file appears): a file made a link, a link made a
// file, a link pointed at another list. The save is refused, and nothing is
// written, rather than a link replaced by a plain file or a list written
// that the name no longer leads to. (Each of these happened.)
TEST_F(Fault, NameChangedDuringTheSave) {
  const std::string book = manywords(200000);  // a list of 1.8 MB: two write buffers
  put("book.txt", book);
  std::filesystem::create_directory(path("synced"));
  const std::string other = listof({"another", "list"});
  struct Case {
    const char* name;
    bool linked;  // at the start: wordlist.txt a link to ../synced/list.txt
    std::function<void()> change;
    std::string watched;  // the folder the temporary file appears in
  };
  const auto relink = [this](const std::string& to) {
    std::filesystem::remove(path("work/wordlist.txt"));
    std::filesystem::create_symlink(to, path("work/wordlist.txt"));
  };
  const Case cases[] = {
      {"a file made a link", false, [&] { relink("../synced/other.txt"); }, "work"},
      {"a link made a file", true,
       [&] {
         std::filesystem::remove(path("work/wordlist.txt"));
         put("wordlist.txt", earlier);
       },
       "synced"},
      {"a link pointed elsewhere", true, [&] { relink("../synced/other.txt"); }, "synced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool held = false;
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
      SCOPED_TRACE(attempt);
      std::filesystem::remove(path("work/wordlist.txt"));
      write("synced/list.txt", earlier);
      write("synced/other.txt", other);
      if (c.linked) {
        std::filesystem::create_symlink("../synced/list.txt", path("work/wordlist.txt"));
      } else {
        put("wordlist.txt", earlier);
      }
      const int watch = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(inotify_add_watch(watch, path(c.watched).c_str(), IN_CREATE), 0);
      child program;
      ASSERT_TRUE(start(program));
      program.write("book.txt\n\n");
      std::string temp;
      const auto deadline = clock_type::now() + patience;
      while (temp.empty() && clock_type::now() < deadline) {
        pollfd p = {watch, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        alignas(inotify_event) char events[4096];
        const ssize_t got = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
          const auto* e = reinterpret_cast<const inotify_event*>(events + at);
          if (e->len > 0 &&
              (istempname(e->name, "wordlist.txt") || istempname(e->name, "list.txt"))) {
            program.sendsignal(SIGSTOP);
            temp = e->name;
            break;
          }
          at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
      }
      close(watch);
      ASSERT_FALSE(temp.empty()) << "the list was never written";
      // Held before its rename, or too late: then again.
      held = std::filesystem::exists(path(c.watched + "/" + temp));
      if (held) c.change();
      program.sendsignal(SIGCONT);
      program.write("c\nc\n");
      const int status = program.finish();
      if (!held) continue;
      EXPECT_EQ(1, status);
      EXPECT_TRUE(contains(program.screen(), dumping + notsaved(changedduringsave) + press))
          << tail(program.screen(), 1000);
      // (Compared whole: a list written by mistake is too long to show.)
      EXPECT_TRUE(read("synced/list.txt") == earlier) << "synced/list.txt was written";
      EXPECT_TRUE(read("synced/other.txt") == other) << "synced/other.txt was written";
      const bool madefile = c.name == std::string("a link made a file");
      EXPECT_EQ(!madefile, std::filesystem::is_symlink(path("work/wordlist.txt")));
      EXPECT_TRUE(get("wordlist.txt") == (madefile ? earlier : other))
          << "wordlist.txt leads to a list that was written";
      EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
      EXPECT_EQ((words{"list.txt", "other.txt"}), listing("synced"));
    }
    EXPECT_TRUE(held) << "the program was never held before its rename";
  }
}

// A folder flush that fails after the rename (a disk that fails, a network
// share that loses its server): the list was replaced, but may not survive a
// power cut. The screen says so, with the system's reason, and never
// "unchanged"; the run ends with status 1. (It was passed over with status
// 0.) The failure is made with a seccomp filter that fails every fsync,
// which the program calls only for the folder (the list itself gets
// fdatasync).
TEST_F(Fault, FolderFlushFails) {
#if defined(__x86_64__)
  constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
  GTEST_SKIP() << "no seccomp filter written for this machine";
  constexpr std::uint32_t arch = 0;
#endif
  put("book.txt", "Alpha beta gamma");
  const std::string list = listof({"alpha", "beta", "gamma"});
  for (const bool hadlist : {true, false}) {
    SCOPED_TRACE(hadlist ? "over an earlier list" : "a first list");
    std::filesystem::remove(path("work/wordlist.txt"));
    if (hadlist) put("wordlist.txt", earlier);
    const result r = run("book.txt\n\nc\nc\n", [] {
      sock_filter filter[] = {
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fsync, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA)),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      };
      const sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                                  filter};
      if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
          prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        _exit(125);
      }
    });
    ASSERT_NE(125, r.status) << "no seccomp filter here";
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(
        contains(r.screen, counts(3, 3) + dumping + unconfirmed("Input/output error") + press))
        << r.screen;
    EXPECT_FALSE(contains(r.screen, unchanged));
    EXPECT_EQ(1u, countof(r.screen, press));
    EXPECT_EQ(list, get("wordlist.txt"));
    EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
  }
}

}  // namespace
