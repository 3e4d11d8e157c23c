// The POSIX ways: /bin/sh for redirection, pipes and fork for a live program.

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform.h"

// Runs the real program for the tests either in one go, through the shell with files as its input
// and output, or live, over two pipes to a forked process. A live run goes from start through
// writes and reads to finish, with the pid, the pipe ends and the exit status kept in handles.
// What is read is appended to one screen through readsome, which gives up at a deadline. Until the
// process has been waited for, its status stays notyet, and only then may its pid be signalled.
// Beside these stand helpers for a thread with a chosen stack size and for the system's list of
// leases.
const std::string_view textlineend = "\n";

namespace {

using clock_type = std::chrono::steady_clock;

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// The exit status of a waited-for program, or -1 and the reason.
int exitstatus(int status, std::string* err) {
  // An exit with 3 arrives from Linux as the wait status 768, and WEXITSTATUS takes the 3 back out
  // of it.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  *err = WIFSIGNALED(status) ? std::string("killed by signal ") + std::to_string(WTERMSIG(status))
                             : "ended abnormally: " + std::to_string(status);
  return -1;
}

}  // namespace

int runredirected(const std::filesystem::path& program, const std::filesystem::path& folder,
                  const std::filesystem::path& in, const std::filesystem::path& out,
                  const std::string& setup, std::string* err) {
  // `setup` is pasted straight before the cd, so it must end with its own separator, such as a
  // semicolon. Relative paths for the program, `in` and `out` are resolved after the cd, from
  // `folder`.
  const std::string command = setup + "cd " + quoted(folder) + " && " + quoted(program) + " < " +
                              quoted(in) + " > " + quoted(out);
  return exitstatus(std::system(command.c_str()), err);
}

// Reading /proc/self/mem from its start, where nothing is mapped.
bool runonstack(std::size_t bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, bytes) == 0 &&
                       pthread_create(
                           &thread, &attributes,
                           [](void* run) -> void* {
                             (*static_cast<const std::function<void()>*>(run))();
                             return nullptr;
                           },
                           const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attributes);
  // The thread holds only a pointer to the caller's `work`, so the join must come before the
  // return. `thread` is set only when the creation succeeded, hence the test of `started` first.
  return started && pthread_join(thread, nullptr) == 0;
}

unreadable unreadablefile() { return {"/proc/self/mem", "Input/output error"}; }

std::string leaseon(const std::filesystem::path& file) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return {};
  // A line names its file by the device's numbers and the inode's.
  char id[64];
  // Device 8:1 with inode 1234 gives " 08:01:1234 "; the closing space keeps inode 12345 from
  // matching, the opening one device 108:01.
  std::snprintf(id, sizeof id, " %02x:%02x:%ju ", major(st.st_dev), minor(st.st_dev),
                static_cast<std::uintmax_t>(st.st_ino));
  std::ifstream locks("/proc/locks");
  std::string state;
  for (std::string line; std::getline(locks, line);) {
    if (line.find(" LEASE ") == std::string::npos || line.find(id) == std::string::npos) continue;
    // A waiting writer outranks everything else, so it ends the search, while ACTIVE is only
    // remembered in case a later line says BREAKING.
    if (line.find("BREAKING") != std::string::npos) return "BREAKING";
    if (line.find("ACTIVE") != std::string::npos) state = "ACTIVE";
  }
  return state;
}

struct child::handles {
  pid_t pid = -1;
  int in = -1;   // the program's standard input
  int out = -1;  // the program's standard output
  int status = notyet;
  std::size_t seen = 0;  // the screen up to the last text waited for

  // Outside all that finish stores: exit statuses from 0 to 255, negated signal numbers and
  // `hung`.
  static constexpr int notyet = -1000;

  // Reads at most `most` bytes of what the screen has onto `screen`; false at
  // its end or when the deadline passes.
  bool readsome(std::string& screen, std::size_t most, clock_type::time_point deadline) const {
    while (true) {
      // Worked out anew on each turn, so that a signal interrupting poll does not lengthen the
      // wait.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
      if (left.count() <= 0) return false;
      pollfd p = {out, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      char block[4096];
      const ssize_t got = ::read(out, block, std::min(sizeof block, most));
      if (got <= 0) return false;
      screen.append(block, static_cast<std::size_t>(got));
      return true;
    }
  }
};

child::child() : h_(new handles) {}

child::~child() {
  closeinput();
  if (h_->out >= 0) close(h_->out);
  // The pid is -1 when nothing was started, and kill with -1 would signal every process the test
  // may signal.
  if (h_->pid > 0 && h_->status == handles::notyet) {
    ::kill(h_->pid, SIGKILL);
    waitpid(h_->pid, nullptr, 0);
  }
}

bool child::start(const std::filesystem::path& program, const std::filesystem::path& folder,
                  std::string* err) {
  return start(program, folder, {}, err);
}

bool child::start(const std::filesystem::path& program, const std::filesystem::path& folder,
                  const std::function<void()>& inchild, std::string* err) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    *err = std::strerror(errno);
    return false;
  }
  // A program that stops reading must not kill the test with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // An ignored signal stays ignored through fork and exec, so the program too starts with SIGPIPE
  // ignored unless `inchild` changes that.
  h_->pid = fork();
  if (h_->pid < 0) {
    *err = std::strerror(errno);
    return false;
  }
  if (h_->pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // The program must not keep a copy of in[1]: it would hold its own input open and never read
    // its end.
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    // _exit leaves the test's copied output buffers unflushed and its exit handlers unrun. The
    // parent's start has no part in this failure: it returns true, and 126 or 127 shows up in
    // finish.
    if (chdir(folder.c_str()) != 0) _exit(126);
    if (inchild) inchild();
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  // While the test held this end open, reading the screen would never reach its end.
  close(out[1]);
  h_->in = in[1];
  h_->out = out[0];
  return true;
}

bool child::write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(h_->in, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void child::closeinput() {
  if (h_->in >= 0) close(h_->in);
  h_->in = -1;
}

const std::string& child::readto(std::size_t size) {
  const auto deadline = clock_type::now() + patience;
  // With 7 bytes held and 10 wanted, only 3 are asked for; later output stays in the pipe for the
  // next read.
  while (screen_.size() < size && h_->readsome(screen_, size - screen_.size(), deadline)) {
  }
  return screen_;
}

#ifdef __linux__
::testing::AssertionResult child::waitsafter(const std::string& text) {
  const auto deadline = clock_type::now() + patience;
  // With 100 bytes seen and a text of 20, the screen must reach 120 bytes, so an earlier showing
  // of the same prompt does not count again.
  while (!(screen_.size() >= h_->seen + text.size() &&
           screen_.compare(screen_.size() - text.size(), text.size(), text) == 0)) {
    if (!h_->readsome(screen_, SIZE_MAX, deadline)) {
      return ::testing::AssertionFailure()
             << "the screen stopped before showing: " << text << "\nscreen so far:\n"
             << screen_;
    }
  }
  h_->seen = screen_.size();
  // The scheduler's state of the program: 'R' running, 'S' asleep, ...
  const auto state = [this] {
    std::ifstream stat("/proc/" + std::to_string(h_->pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The program's name stands in parentheses and may itself hold a ')' or blanks, so the state
    // is found from the last one.
    const std::size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() ? line[paren + 2] : '?';
  };
  while (state() != 'S') {
    if (clock_type::now() > deadline) {
      return ::testing::AssertionFailure() << "the program never sleeps at: " << text;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ::testing::AssertionSuccess();
}
#endif

void child::kill() { sendsignal(SIGKILL); }

void child::sendsignal(int number) {
  if (h_->pid > 0 && h_->status == handles::notyet) ::kill(h_->pid, number);
}

int child::finish(bool close) {
  if (close) closeinput();
  if (h_->pid <= 0) return -1;
  const auto deadline = clock_type::now() + patience;
  // The screen is drained before the wait, since a program blocked on a full pipe would never end.
  while (h_->readsome(screen_, SIZE_MAX, deadline)) {
  }
  while (h_->status == handles::notyet) {
    int status = 0;
    const pid_t got = waitpid(h_->pid, &status, WNOHANG);
    if (got == h_->pid) {
      // An exit with 3 gives 3, an end by SIGKILL gives -9. The stored value also answers any
      // later call.
      h_->status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    } else if (clock_type::now() > deadline) {
      ::kill(h_->pid, SIGKILL);
      waitpid(h_->pid, nullptr, 0);
      h_->status = hung;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return h_->status;
}
