// The save among the user's files: the protocol as strace sees it, the
// user's own files beside the list, the list's owner, group and mode, links
// followed only as the kernel would, only a plain file replaced, and the
// name made to lead elsewhere while the program saves.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "fault.h"
#include "fixturewords.h"
#include "platform.h"
#include "screens.h"

namespace {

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

// True when strace is here and may trace.
bool canstrace() { return std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0; }

// The save as the running program makes it, seen by strace: the folder held
// open, and every name below taken in it; the stale file of a killed run
// opened for writing (NFS locks only such a file), removed under its lock;
// the temporary file created exclusively, without following links, with the
// list's mode, owner and group, and locked; written, flushed, renamed over
// the list; the folder flushed after. No other name is touched.
TEST_F(Fault, SavesByTheProtocol) {
  if (!canstrace())
    GTEST_SKIP() << "strace is missing here, or may not trace (.ci/run installs it)";
  put("book.txt", textof({"Alpha", "beta", "gamma"}));
  put("wordlist.txt", earlier);
  ASSERT_EQ(0, chmod(path("work/wordlist.txt").c_str(), 0640));
  struct stat list;
  ASSERT_EQ(0, stat(path("work/wordlist.txt").c_str(), &list));
  const std::string listowner = std::to_string(list.st_uid) + ", " + std::to_string(list.st_gid);
  const std::string stale = "wordlist.txt.orvantil-00000000dead.tmp";
  put(stale, "half a list of a killed run");
  put("wordlist.txt.tmp", "the user's own");
  write("answers", "book.txt\n\nc\nc\n");
  // LeakSanitizer's check traces the program itself, which strace already does.
  const std::string command =
      "cd '" + path("work").string() +
      "' && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -s 65536 -o ../trace -e "
      "trace=open,openat,creat,"
      "flock,write,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat,fchmod,fchown,close "
      "'" +
      exe.string() + "' < ../answers > ../screen";
  ASSERT_EQ(0, std::system(command.c_str()));
  EXPECT_EQ(listfile(wordsof({"alpha", "beta", "gamma"})), get("wordlist.txt"));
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

  // The folder, reached without following a link (O_PATH: only to pass
  // through), then held open from there.
  const std::size_t walked = findcall(calls, [](const syscall& call) {
    return isopen(call) && openedname(call) == "." && contains(call.args, "O_PATH");
  });
  ASSERT_NE(none, walked);
  EXPECT_TRUE(contains(calls[walked].args, "O_NOFOLLOW"));
  const std::size_t held = findcall(
      calls,
      [](const syscall& call) {
        return isopen(call) && openedname(call) == "." && contains(call.args, "O_DIRECTORY") &&
               !contains(call.args, "O_PATH") &&
               !contains(call.args, "O_NONBLOCK");  // opendir's is another
      },
      walked);
  ASSERT_NE(none, held);
  EXPECT_EQ(0u, calls[held].args.rfind(calls[walked].result + ", ", 0));
  const std::string folder = calls[held].result;
  const auto infolder = [&](const syscall& call) { return call.args.rfind(folder + ", ", 0) == 0; };
  // The folder locked, waiting for any other run's save, before the list is
  // looked at and until the end: the lock goes with the folder's descriptor.
  const std::size_t folderlocked = findcall(calls, is("flock", folder + ", LOCK_EX", "0"), held);
  EXPECT_NE(none, folderlocked);

  // The stale file: opened for writing without following a link, locked,
  // removed.
  const std::size_t stalefound = findcall(calls, [&](const syscall& call) {
    return isopen(call) && openedname(call) == stale && contains(call.args, "O_NOFOLLOW");
  });
  ASSERT_NE(none, stalefound);
  EXPECT_TRUE(contains(calls[stalefound].args, "O_RDWR"));
  EXPECT_TRUE(infolder(calls[stalefound]));
  EXPECT_GT(stalefound, folderlocked);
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
  // The list's owner and group (the runner's here, root's or not) before its
  // mode.
  const std::size_t owned = findcall(calls, is("fchown", fd + ", " + listowner, "0"), locked);
  EXPECT_NE(none, owned);
  EXPECT_NE(none, findcall(calls, is("fchmod", fd + ", 0640", "0"), owned));
  // The list in one write, as strace shows its bytes.
  const std::string saved = listfile(wordsof({"alpha", "beta", "gamma"}));
  std::string shown;
  for (const char ch : saved) shown += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  const std::string size = std::to_string(saved.size());
  const std::size_t wrote =
      findcall(calls, is("write", fd + ", \"" + shown + "\", " + size, size), locked);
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
  EXPECT_GT(findcall(calls, is("close", folder, "0"), folderlocked), renamed)
      << "the folder, and its lock, let go before the rename";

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
  put("book.txt", textof({"Alpha", "beta", "gamma"}));
  const std::string list = listfile(wordsof({"alpha", "beta", "gamma"}));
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
    write("synced/list.txt", listfile(wordsof({"aardvark", "zither"})));
    std::filesystem::create_symlink("../synced/list.txt", path("work/wordlist.txt"));
    EXPECT_EQ(0, run("book.txt\ny\nwordlist.txt\nc\nc\n").status);
    EXPECT_EQ(std::filesystem::path("../synced/list.txt"),
              std::filesystem::read_symlink(path("work/wordlist.txt")));
    EXPECT_EQ(listfile(wordsof({"aardvark", "alpha", "beta", "gamma", "zither"})),
              read("synced/list.txt"));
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
    // A link through a linked folder (the user's own, in the user's folder),
    // and from there a link with a path of its own.
    std::filesystem::remove(path("work/wordlist.txt"));
    std::filesystem::create_symlink("synced", path("shortcut"));
    std::filesystem::create_symlink("../shortcut/deeper", path("work/wordlist.txt"));
    std::filesystem::create_symlink("../synced/./list.txt", path("synced/deeper"));
    write("synced/list.txt", earlier);
    EXPECT_EQ(0, run("book.txt\n\nc\nc\n").status);
    EXPECT_EQ(list, read("synced/list.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(path("shortcut")));
    EXPECT_TRUE(std::filesystem::is_symlink(path("synced/deeper")));
    EXPECT_EQ((words{"deeper", "link", "list.txt", "new.txt"}), listing("synced"));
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

// A saved list keeps the permission bits of the list it replaces, but not
// the set-user-ID, set-group-ID and sticky bits: a word list is no program,
// and a list that took a program's bits by mistake loses them at the next
// save.
TEST_F(Fault, KeepsThePermissionsButNotTheSpecialBits) {
  // Words long enough for any shortest word a build may set.
  put("book.txt", textof({"Alphabet", "Bravado", "Gammagrams"}));
  const std::string list = listfile(wordsof({"alphabet", "bravado", "gammagrams"}));
  struct Case {
    mode_t before, after;
  };
  const Case cases[] = {{04755, 0755}, {02755, 0755}, {01644, 0644}, {07777, 0777}, {06640, 0640}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    put("wordlist.txt", earlier);
    ASSERT_EQ(0, chmod(path("work/wordlist.txt").c_str(), c.before));
    struct stat st;
    ASSERT_EQ(0, stat(path("work/wordlist.txt").c_str(), &st));
    // A user outside the file's group cannot set its set-group-ID bit.
    if ((st.st_mode & 07777) != c.before) {
      std::cout << "skipped mode 0" << std::oct << c.before << std::dec
                << ": the system would not set it here\n";
      continue;
    }
    EXPECT_EQ(0, run("book.txt\n\nc\nc\n").status);
    EXPECT_EQ(list, get("wordlist.txt"));
    ASSERT_EQ(0, stat(path("work/wordlist.txt").c_str(), &st));
    EXPECT_EQ(c.after, st.st_mode & 07777);
  }
}

// A list saved by another than its owner stays its owner's where the system
// lets it: root (sudo) keeps the owner and the group, a user of a shared
// folder the group. A list that became the saver's would be root's after a
// save with sudo, and a private list unreadable to its own user.
TEST_F(Fault, KeepsTheListsOwnerAndGroup) {
  if (!canrunasnobody()) GTEST_SKIP() << "needs root, and the program run as nobody";
  put("book.txt", textof({"Alpha", "beta", "gamma"}));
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
    EXPECT_EQ(listfile(wordsof({"alpha", "beta", "gamma"})), get("wordlist.txt"));
    EXPECT_EQ(c.saved, ownershipof(path("work/wordlist.txt")));
    EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
  }
}

// In a sticky folder that anyone may write, another user may put a link at
// wordlist.txt after the run has looked and found none there, leading to a
// file of theirs that anyone may write, and take it away again before the
// rename. The new list takes its owner and mode only from the list the run
// looked at: here there was none, so the list is the runner's, with the
// runner's umask, and the planter's file is untouched. The run clears
// leftovers of killed runs between its look and its file; the link goes in
// while it does (held still there), and goes once its file is made. Owner
// and mode taken from what stands there at the end would hand the planter
// the list, mode 0666, with a run that seemed to end well.
TEST_F(Fault, TakesNoOwnerFromALinkPlantedDuringTheSave) {
  if (!canrunasnobody()) GTEST_SKIP() << "needs root, and the program run as nobody";
  put("book.txt", textof({"Alpha", "beta", "gamma"}));
  ASSERT_EQ(0, chmod(path("work").c_str(), 01777));
  const uid_t planter = 4321;
  struct Case {
    const char* name;
    uid_t runner;
    mode_t umask;
    std::function<void()> as;
  };
  const Case cases[] = {
      {"root's run", 0, 022, [] { umask(022); }},
      {"a user's run with a strict umask", 65534, 077,
       [] {
         umask(077);
         asnobody();
       }},
  };
  std::set<std::string> leftovers;
  for (int i = 0; i < 3000; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "wordlist.txt.orvantil-%012x.tmp", i);
    leftovers.insert(name);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool held = false;
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
      SCOPED_TRACE(attempt);
      std::filesystem::remove(path("work/wordlist.txt"));
      write("theirs.txt", "their own\n");
      ASSERT_EQ(0, chown(path("theirs.txt").c_str(), planter, planter));
      ASSERT_EQ(0, chmod(path("theirs.txt").c_str(), 0666));
      for (const std::string& name : leftovers) {
        put(name, "");
        ASSERT_EQ(0, chown(path("work/" + name).c_str(), c.runner, c.runner));
      }
      const int watch = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(inotify_add_watch(watch, path("work").c_str(), IN_OPEN | IN_CREATE), 0);
      child program;
      ASSERT_TRUE(start(program, c.as));
      program.write("book.txt\n\n");
      // The first leftover opened: the run has looked at wordlist.txt.
      const bool clearing =
          !awaitname(watch, [&](const char* name) { return leftovers.count(name) > 0; }).empty();
      if (clearing) program.sendsignal(SIGSTOP);
      // Still clearing, so its own file is not made yet: the link goes in.
      held = clearing && std::any_of(leftovers.begin(), leftovers.end(), [&](const std::string& n) {
               return std::filesystem::exists(path("work/" + n));
             });
      if (held) {
        std::filesystem::create_symlink("../theirs.txt", path("work/wordlist.txt"));
        ASSERT_EQ(0, lchown(path("work/wordlist.txt").c_str(), planter, planter));
      }
      program.sendsignal(SIGCONT);
      if (held) {
        const std::string temp = awaitname(watch, [&](const char* name) {
          return istempname(name, "wordlist.txt") && leftovers.count(name) == 0;
        });
        if (!temp.empty()) program.sendsignal(SIGSTOP);
        // Before the rename, the link goes; too late, and the run is tried
        // again.
        held = !temp.empty() && std::filesystem::exists(path("work/" + temp));
        std::filesystem::remove(path("work/wordlist.txt"));
        program.sendsignal(SIGCONT);
      }
      close(watch);
      program.write("c\nc\n");
      const int status = program.finish();
      if (!held) continue;
      EXPECT_EQ(0, status) << tail(program.screen(), 600);
      EXPECT_FALSE(std::filesystem::is_symlink(path("work/wordlist.txt")));
      EXPECT_EQ(listfile(wordsof({"alpha", "beta", "gamma"})), get("wordlist.txt"));
      const ownership list = ownershipof(path("work/wordlist.txt"));
      EXPECT_EQ(c.runner, list.uid);
      EXPECT_EQ(0666 & ~c.umask, list.mode);
      EXPECT_EQ((ownership{planter, planter, 0666}), ownershipof(path("theirs.txt")));
      EXPECT_EQ("their own\n", read("theirs.txt"));
      EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
    }
    EXPECT_TRUE(held) << "the program was never held while it cleared and before its rename";
  }
}

// A killed run's leftover beside the list is cleared whoever ran it, where
// the folder lets the runner remove it: root's run over a user's list leaves
// the user's file, and a shared folder holds any user's. Where the folder
// does not let (a sticky folder, another's file), or a live run holds it, or
// the runner may not even open it to ask, it stays. Every run saves. Root's
// run clears a user's leftovers too, not only its own.
TEST_F(Fault, ClearsLeftoversOfAnyOwnerWhereTheFolderLets) {
  if (!canrunasnobody()) GTEST_SKIP() << "needs root, and the program run as nobody";
  put("book.txt", textof({"Alpha", "beta", "gamma"}));
  const std::string left = "wordlist.txt.orvantil-000000dead00.tmp";
  const uid_t nobody = 65534, other = 4321;
  const gid_t shared = 100;
  struct Case {
    const char* name;
    ownership folder, leftover;
    std::function<void()> as;
    bool live;  // a live run holds the leftover (its lock held here)
    bool cleared;
  };
  const Case cases[] = {
      {"root's run, a user's leftover", {0, 0, 0755}, {nobody, nobody, 0600}, nullptr, false, true},
      {"root's run, a user's leftover in a shared sticky folder",
       {0, 0, 01777},
       {other, other, 0644},
       nullptr,
       false,
       true},
      {"a user's run, another's leftover in a shared sticky folder",
       {0, 0, 01777},
       {other, other, 0644},
       asnobody,
       false,
       false},
      {"the sticky folder's owner's run, another's leftover",
       {nobody, nobody, 01777},
       {other, other, 0644},
       asnobody,
       false,
       true},
      {"a user's run, another's leftover in a folder the group may write",
       {0, shared, 0775},
       {other, shared, 0664},
       asnobodyin(shared),
       false,
       true},
      {"a user's run, another's leftover that the user may not open",
       {0, shared, 0775},
       {other, shared, 0600},
       asnobodyin(shared),
       false,
       false},
      {"root's run, a user's live run", {0, 0, 0755}, {nobody, nobody, 0644}, nullptr, true, false},
      // A killed save over a list of mode 200.
      {"a user's run, her own leftover that she may write but not read",
       {nobody, nobody, 0755},
       {nobody, nobody, 0200},
       asnobody,
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path("work/wordlist.txt"));
    std::filesystem::remove(path("work/" + left));
    ASSERT_EQ(0, chown(path("work").c_str(), c.folder.uid, c.folder.gid));
    ASSERT_EQ(0, chmod(path("work").c_str(), c.folder.mode));
    put(left, "half a list of a killed run");
    ASSERT_EQ(0, chown(path("work/" + left).c_str(), c.leftover.uid, c.leftover.gid));
    ASSERT_EQ(0, chmod(path("work/" + left).c_str(), c.leftover.mode));
    const int held = open(path("work/" + left).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    if (c.live) {
      ASSERT_EQ(0, flock(held, LOCK_EX));
    }
    const result r = run("book.txt\n\nc\nc\n", c.as);
    close(held);
    EXPECT_EQ(0, r.status) << r.screen;
    EXPECT_EQ(listfile(wordsof({"alpha", "beta", "gamma"})), get("wordlist.txt"));
    const words expected =
        c.cleared ? words{"book.txt", "wordlist.txt"} : words{"book.txt", "wordlist.txt", left};
    EXPECT_EQ(expected, files());
    if (!c.cleared) {
      EXPECT_EQ(c.leftover, ownershipof(path("work/" + left)));
    }
  }
}

// A link that another user made is followed only where it leads that user
// nowhere they could not go themselves: to a file of theirs, or to a folder
// of theirs for a list not there yet. In a sticky folder that anyone may
// write (a shared /tmp), where anyone may plant one, only the runner's and
// the folder owner's links are followed at all (as the kernel's
// fs.protected_symlinks has it); root's links lead nowhere root could not
// go. The link may be wordlist.txt itself or a folder on the way
// (wordlist.txt -> sub/notes.txt, sub planted). Followed, her link to a
// file only root may write would have root's run replace it; the screen
// says why it is not.
TEST_F(Fault, FollowsAnotherUsersLinkOnlyToWhatIsTheirs) {
  if (!canrunasnobody()) GTEST_SKIP() << "needs root, and the program run as nobody";
  // Words long enough for any shortest word a build may set.
  put("book.txt", textof({"Alphabet", "Bravado", "Gammagrams"}));
  const std::string list = listfile(wordsof({"alphabet", "bravado", "gammagrams"}));
  const std::string notes = "private notes\n";
  const uid_t nobody = 65534, other = 4321;
  struct Case {
    const char* name;
    bool ontheway;  // the link is sub, a folder on the way, not wordlist.txt
    uid_t linkowner;
    uid_t folderowner;  // of work/, root's group
    mode_t folder;
    uid_t fileowner;  // of shelf/ and of the file in it
    bool exists;      // the file at the end is there
    bool asnobody;    // the runner is nobody, not root
    bool followed;
  };
  const Case cases[] = {
      {"the runner's own link", false, 0, 0, 01777, 0, true, false, true},
      {"another user's link in a sticky folder", false, nobody, 0, 01777, 0, true, false, false},
      {"another user's link to her own file in a sticky folder", false, nobody, 0, 01777, nobody,
       true, false, false},
      {"the folder owner's link to her own file", false, nobody, nobody, 01777, nobody, true, false,
       true},
      {"the folder owner's link to root's file", false, nobody, nobody, 01777, 0, true, false,
       false},
      {"her link in her folder to a file only root may write", false, nobody, nobody, 0755, 0, true,
       false, false},
      {"her link in her folder to her own file", false, nobody, nobody, 0755, nobody, true, false,
       true},
      {"her link to a list not there yet, in root's folder", false, nobody, nobody, 0755, 0, false,
       false, false},
      {"her link to a list not there yet, in her folder", false, nobody, nobody, 0755, nobody,
       false, false, true},
      {"another user's link in a sticky folder that others may not write", false, nobody, 0, 01775,
       0, true, false, false},
      {"a user's run, another user's link to the user's own file", false, other, 0, 0777, nobody,
       true, true, false},
      {"a user's run, root's link to the user's own file", false, 0, 0, 0777, nobody, true, true,
       true},
      {"the runner's own link on the way", true, 0, 0, 01777, 0, true, false, true},
      {"another user's link on the way in a sticky folder", true, nobody, 0, 01777, nobody, true,
       false, false},
      {"the folder owner's link on the way to her own folder", true, nobody, nobody, 01777, nobody,
       true, false, true},
      {"her link on the way to root's folder", true, nobody, nobody, 0755, 0, true, false, false},
      {"her link on the way to her own folder", true, nobody, nobody, 0755, nobody, true, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(path("shelf"));
    std::filesystem::remove(path("work/wordlist.txt"));
    std::filesystem::remove(path("work/sub"));
    std::filesystem::create_directory(path("shelf"));
    const std::string file = c.exists ? "notes.txt" : "new.txt";
    if (c.exists) write("shelf/notes.txt", notes);
    for (const char* name : {"shelf", "shelf/notes.txt"}) {
      if (std::filesystem::exists(path(name))) {
        ASSERT_EQ(0, chown(path(name).c_str(), c.fileowner, c.fileowner));
      }
    }
    const std::string planted = c.ontheway ? "work/sub" : "work/wordlist.txt";
    const std::string to = c.ontheway ? "sub/" + file : "../shelf/" + file;
    if (c.ontheway) std::filesystem::create_symlink("../shelf", path("work/sub"));
    std::filesystem::create_symlink(to, path("work/wordlist.txt"));
    ASSERT_EQ(0, lchown(path(planted).c_str(), c.linkowner, c.linkowner));
    ASSERT_EQ(0, chown(path("work").c_str(), c.folderowner, 0));
    ASSERT_EQ(0, chmod(path("work").c_str(), c.folder));
    const result r = run("book.txt\n\nc\nc\n",
                         c.asnobody ? std::function<void()>(asnobody) : std::function<void()>());
    if (c.followed) {
      EXPECT_EQ(0, r.status) << tail(r.screen, 600);
      EXPECT_EQ(list, read("shelf/" + file));
      // Replaced through her link, the file stays hers.
      EXPECT_EQ(c.exists ? c.fileowner : (c.asnobody ? nobody : 0u),
                ownershipof(path("shelf/" + file)).uid);
    } else {
      EXPECT_EQ(1, r.status);
      EXPECT_TRUE(contains(r.screen, notsaved(foreignlink) + press)) << tail(r.screen, 600);
      if (c.exists) {
        EXPECT_EQ(notes, read("shelf/notes.txt"));
        EXPECT_EQ(c.fileowner, ownershipof(path("shelf/notes.txt")).uid);
      }
      EXPECT_EQ(c.exists ? words{"notes.txt"} : words{}, listing("shelf"));
    }
    EXPECT_EQ(std::filesystem::path(to), std::filesystem::read_symlink(path("work/wordlist.txt")));
    const words expected =
        c.ontheway ? words{"book.txt", "sub", "wordlist.txt"} : words{"book.txt", "wordlist.txt"};
    EXPECT_EQ(expected, files());
  }
}

// Only a plain file, or nothing, is replaced: a FIFO, a socket or a device at
// wordlist.txt or at the end of its links is left as it is, and the screen
// says why. Replaced by a plain file, a link to /dev/null would break the
// system for a run as root.
TEST_F(Fault, ReplacesOnlyAPlainFile) {
  put("book.txt", textof({"Alpha", "beta", "gamma"}));
  const auto fifo = [](const std::filesystem::path& at) { return mkfifo(at.c_str(), 0600) == 0; };
  // A null device of our own (root only), never the system's.
  const auto device = [](const std::filesystem::path& at) {
    return mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  };
  struct Case {
    const char* name;
    std::function<bool(const std::filesystem::path&)> make;
    bool linked;  // wordlist.txt a link to it, in the folder above
    mode_t kind;
  };
  const Case cases[] = {
      {"a FIFO", fifo, false, S_IFIFO},          {"a link to a FIFO", fifo, true, S_IFIFO},
      {"a device", device, false, S_IFCHR},      {"a link to a device", device, true, S_IFCHR},
      {"a socket", makesocket, false, S_IFSOCK}, {"a link to a socket", makesocket, true, S_IFSOCK},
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
  put("book.txt", textof({"Alpha", "beta", "gamma"}));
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
// that the name no longer leads to.
TEST_F(Fault, NameChangedDuringTheSave) {
  const std::string book = manywords(200000);  // a list of 1.8 MB, written in many buffers
  put("book.txt", book);
  std::filesystem::create_directory(path("synced"));
  const std::string other = listfile(wordsof({"another", "list"}));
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
      const std::string temp = awaitname(watch, [](const char* name) {
        return istempname(name, "wordlist.txt") || istempname(name, "list.txt");
      });
      if (!temp.empty()) program.sendsignal(SIGSTOP);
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

// Runs at once in one folder: one run is held for two seconds inside its
// save, just after it looked at the list (strace delays its scan for
// leftovers), while another run saves from start to end. Each new list
// must take its owner and mode from the list it replaces: had the held run
// made its file after the other's rename, with the list it saw gone, a
// private list would have become 644, and a user's list saved by root
// root's. bench/runsatonce.sh tries it by the hundred, unheld.
TEST_F(Fault, KeepsTheListsOwnerAndModeWhileAnotherRunSaves) {
  if (!canstrace())
    GTEST_SKIP() << "strace is missing here, or may not trace (.ci/run installs it)";
  // Words long enough for any shortest word a build may set.
  put("book.txt", textof({"Alphabet", "Bravado", "Gammagrams"}));
  struct Case {
    const char* name;
    ownership list;
  };
  std::vector<Case> cases = {{"a private list", {geteuid(), getegid(), 0600}}};
  if (geteuid() == 0) cases.push_back({"a user's list, saved by root", {65534, 65534, 0640}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("wordlist.txt", earlier);
    ASSERT_EQ(0, chown(path("work/wordlist.txt").c_str(), c.list.uid, c.list.gid));
    ASSERT_EQ(0, chmod(path("work/wordlist.txt").c_str(), c.list.mode));
    child held;
    ASSERT_TRUE(start(held, [] {
      umask(022);
      // LeakSanitizer's check traces the program itself, which strace does.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      execlp("strace", "strace", "-qq", "-o", "/dev/null", "-e", "trace=getdents64", "-e",
             "inject=getdents64:delay_enter=2s:when=1", ORVANTIL_EXE, static_cast<char*>(nullptr));
      _exit(127);
    }));
    held.write("book.txt\n\nc\nc\n");
    ASSERT_TRUE(held.waitsafter(dumping));
    const auto start = clock_type::now();
    const result other = run("book.txt\n\nc\nc\n", [] { umask(022); });
    // Not held, it would end at once; it waits for the held run's save.
    std::cout << "the other run ended after "
              << std::chrono::duration<double>(clock_type::now() - start).count() << " s\n";
    EXPECT_EQ(0, other.status) << other.screen;
    EXPECT_EQ(0, held.finish());
    EXPECT_EQ(listfile(wordsof({"alphabet", "bravado", "gammagrams"})), get("wordlist.txt"));
    EXPECT_EQ(c.list, ownershipof(path("work/wordlist.txt")));
    EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
  }
}

// In a sticky folder that anyone may write (/tmp), another user may plant a
// wordlist.txt of theirs, mode 666, where a run of root's converts a book
// only root may read: replaced with its owner and mode kept, the list would
// hand the planter root's words. Such a list is replaced by no run but its
// owner's and the folder owner's (a user's run was refused the rename
// there already); the screen says why, and the planted file is untouched.
TEST_F(Fault, ReplacesAnotherUsersListInASharedFolderOnlyAsItsOwner) {
  if (!canrunasnobody()) GTEST_SKIP() << "needs root, and the program run as nobody";
  // Words long enough for any shortest word a build may set.
  put("book.txt", textof({"Alphabet", "Bravado", "Gammagrams"}));
  ASSERT_EQ(0, chmod(path("work/book.txt").c_str(), 0644));
  const uid_t nobody = 65534, planter = 4321;
  struct Case {
    const char* name;
    ownership folder, list;
    std::function<void()> as;
    bool replaced;
  };
  const Case cases[] = {
      {"root's run, a planted list", {0, 0, 01777}, {planter, planter, 0666}, nullptr, false},
      {"a user's run, a planted list", {0, 0, 01777}, {planter, planter, 0666}, asnobody, false},
      {"root's run, the folder owner's list",
       {nobody, nobody, 01777},
       {nobody, nobody, 0640},
       nullptr,
       true},
      {"a user's run, her own list", {0, 0, 01777}, {nobody, nobody, 0600}, asnobody, true},
      {"root's run, a user's list in a sticky folder others may not write",
       {0, 0, 01775},
       {planter, planter, 0660},
       nullptr,
       true},
      {"root's run, a user's list in a folder that is not sticky",
       {0, 0, 0777},
       {planter, planter, 0660},
       nullptr,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("wordlist.txt", earlier);
    ASSERT_EQ(0, chown(path("work/wordlist.txt").c_str(), c.list.uid, c.list.gid));
    ASSERT_EQ(0, chmod(path("work/wordlist.txt").c_str(), c.list.mode));
    ASSERT_EQ(0, chown(path("work").c_str(), c.folder.uid, c.folder.gid));
    ASSERT_EQ(0, chmod(path("work").c_str(), c.folder.mode));
    const result r = run("book.txt\n\nc\nc\n", c.as);
    if (c.replaced) {
      EXPECT_EQ(0, r.status) << tail(r.screen, 600);
      EXPECT_EQ(listfile(wordsof({"alphabet", "bravado", "gammagrams"})), get("wordlist.txt"));
    } else {
      expectunsaved(r, anotherusers, earlier);
    }
    EXPECT_EQ(c.list, ownershipof(path("work/wordlist.txt")));
    EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
  }
}

// A write to the screen that fails once (strace makes the first one fail):
// one that the console says to try again (EAGAIN, EINTR) is tried again,
// and the screen is whole; one that fails for good (EIO) loses that text
// alone. Either way the reason the save failed then still shows, and the
// status says it failed.
TEST_F(Fault, ShowsTheReasonAfterAFailedScreenWrite) {
  if (!canstrace())
    GTEST_SKIP() << "strace is missing here, or may not trace (.ci/run installs it)";
  // Words long enough for any shortest word a build may set.
  put("book.txt", textof({"Alphabet", "Bravado", "Gammagrams"}));
  // Marked read-only: refused for root too.
  put("wordlist.txt", earlier);
  ASSERT_EQ(0, chmod(path("work/wordlist.txt").c_str(), 0444));
  write("answers", "book.txt\n\nc\nc\n");
  const std::string whole = unsaved(3, 3, "Permission denied");
  const std::string run = "cd '" + path("work").string() +
                          "' && ASAN_OPTIONS=detect_leaks=0 strace -qq -e trace=write ";
  const std::string program = " '" + exe.string() + "' < ../answers > ../screen";
  // The first write to the screen, counted among all writes: the
  // sanitizers' runtime makes writes of its own before the program's.
  ASSERT_EQ(1, std::system((run + "-o ../trace" + program).c_str()) >> 8);
  const std::vector<syscall> writes = tracecalls(path("trace"));
  const std::size_t first =
      findcall(writes, [](const syscall& call) { return call.args.rfind("1, ", 0) == 0; });
  ASSERT_LT(first, writes.size());
  struct Case {
    const char* error;
    bool tryagain;
  };
  const Case cases[] = {{"EAGAIN", true}, {"EINTR", true}, {"EIO", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const std::string command = run + "-o /dev/null -e inject=write:error=" + c.error +
                                ":when=" + std::to_string(first + 1) + program;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status));
    const std::string screen = read("screen");
    if (c.tryagain) {
      EXPECT_EQ(whole, screen);
    } else {
      EXPECT_LT(screen.size(), whole.size());
      EXPECT_EQ(tail(whole, screen.size()), screen);
    }
    EXPECT_TRUE(contains(screen, notsaved("Permission denied") + press)) << screen;
    EXPECT_EQ(earlier, get("wordlist.txt"));
  }
}

}  // namespace
