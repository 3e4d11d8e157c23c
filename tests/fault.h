// What the fault tests share: the real program run in a scratch folder as a
// child process (platform.h) whose standard input and screen are pipes, so
// that a test can act while it waits, and the faults they make it meet. The
// tests run as root in CI, where a read-only folder stops nothing, so each
// fault is one that stops root too: a small tmpfs, a file size limit, an
// immutable file, a mount point, another user. Linux only: they need fork,
// signals, mounts and inotify.
//
// diskfault_test.cpp: the disk fails the save.
// savefault_test.cpp: the save among the user's files, links and owners.
// processfault_test.cpp: the program killed, crowded, short of memory.
// inputfault_test.cpp: input and names that are no ordinary answers.
// readfault_test.cpp: files written while they are read, or whose stated
// sizes are wrong.
#ifndef ORVANTIL_TESTS_FAULT_H
#define ORVANTIL_TESTS_FAULT_H

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "fixturewords.h"
#include "platform.h"
#include "savelist.h"
#include "scratch.h"
#include "screens.h"

using words = std::vector<std::string>;

// AddressSanitizer reserves terabytes of address space: a memory limit
// cannot be tried under it.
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
using clock_type = std::chrono::steady_clock;

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// `count` (at most 26 to the 4th) distinct words of eight letters, one a
// line, in ascending order: their own word list.
inline std::string manywords(std::size_t count) {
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

inline std::size_t countof(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) {
    ++count;
  }
  return count;
}

inline std::string tail(const std::string& text, std::size_t size) {
  return text.substr(text.size() - std::min(text.size(), size));
}

// Waits, up to the tests' patience, for an event of the inotify descriptor
// `watch` that names a file `wanted` accepts; returns that name at once, so
// the caller can act while the file is new, or "" when none came.
inline std::string awaitname(int watch, const std::function<bool(const char*)>& wanted) {
  const auto deadline = clock_type::now() + patience;
  while (clock_type::now() < deadline) {
    pollfd p = {watch, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    alignas(inotify_event) char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->len > 0 && wanted(e->name)) return e->name;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  return {};
}

// Binds a socket at `at` (and closes it: the name stays). False, with errno
// set, when it cannot be made here.
inline bool makesocket(const std::filesystem::path& at) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, at.c_str(), sizeof address.sun_path - 1);
  const bool bound =
      fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return bound;
}

// True when the user nobody (65534) may run `file`: every folder on the way
// open to others, the file executable by them. Root only.
inline bool nobodymayrun(const std::filesystem::path& file) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
    _exit(access(file.c_str(), X_OK) == 0 ? 0 : 124);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The program as the tests start it. Root's checkout may lie where nobody
// cannot reach it (under /root, mode 700), and the tests that run the
// program as nobody would then have nothing to run: the program is copied
// once, for all the tests of this run, into a folder of its own in the
// temporary folder, open to all, and the copy is removed at the end.
class testedprogram {
 public:
  static const testedprogram& get() {
    static const testedprogram program;
    return program;
  }
  testedprogram(const testedprogram&) = delete;
  testedprogram& operator=(const testedprogram&) = delete;
  ~testedprogram() {
    std::error_code ignored;
    if (!copyfolder_.empty()) std::filesystem::remove_all(copyfolder_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  // Empty when nobody may run `path`; else why not.
  const std::string& whynotnobody() const { return whynot_; }

 private:
  testedprogram() : path_(exe) {
    if (geteuid() != 0) {
      whynot_ = "only root may run the program as another user";
      return;
    }
    if (nobodymayrun(exe)) return;
    std::error_code ec;
    std::string folder =
        (std::filesystem::temp_directory_path(ec) / "orvantil-tested-XXXXXX").string();
    if (ec || mkdtemp(folder.data()) == nullptr) {
      whynot_ =
          "the user nobody (65534) cannot reach " + exe.string() + ", and no copy could be made";
      return;
    }
    copyfolder_ = folder;
    const std::filesystem::path copy = copyfolder_ / exe.filename();
    std::filesystem::copy_file(exe, copy, ec);
    if (!ec) {
      std::filesystem::permissions(copyfolder_, std::filesystem::perms(0755), ec);
    }
    if (!ec) std::filesystem::permissions(copy, std::filesystem::perms(0755), ec);
    if (!ec && nobodymayrun(copy)) {
      path_ = copy;
      return;
    }
    whynot_ =
        "the user nobody (65534) cannot reach " + exe.string() + ", nor its copy " + copy.string();
  }

  std::filesystem::path path_;
  std::filesystem::path copyfolder_;
  std::string whynot_;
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
    if (program.start(testedprogram::get().path(), path("work"), inchild, &err))
      return ::testing::AssertionSuccess();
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
  // and nobody may reach the program (testedprogram). When not, the test's
  // output says why.
  static bool canrunasnobody() {
    const std::string& why = testedprogram::get().whynotnobody();
    if (!why.empty()) std::cout << "the program cannot run as nobody: " << why << "\n";
    return why.empty();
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

inline const std::string earlier = wordof("earlier") + "\n" + wordof("list") + "\n";

// Limits the size of every file the program writes. The signal that the
// system sends for a write past the limit is left at its default, which ends
// a program that does not ignore it; no core file is written.
inline std::function<void()> filelimit(rlim_t bytes) {
  return [bytes] {
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    const rlimit nocore = {0, 0};
    setrlimit(RLIMIT_CORE, &nocore);
  };
}

#endif  // ORVANTIL_TESTS_FAULT_H
