// The POSIX ways: /bin/sh for redirection, pipes and fork for a live program.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform.h"

const std::string_view textlineend = "\n";

namespace {

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// The exit status of a waited-for program, or -1 and the reason.
int exitstatus(int status, std::string* err) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  *err = WIFSIGNALED(status) ? std::string("killed by signal ") + std::to_string(WTERMSIG(status))
                             : "ended abnormally: " + std::to_string(status);
  return -1;
}

}  // namespace

int runredirected(const std::filesystem::path& exe, const std::filesystem::path& folder,
                  const std::filesystem::path& in, const std::filesystem::path& out,
                  const std::string& setup, std::string* err) {
  const std::string command = setup + "cd " + quoted(folder) + " && " + quoted(exe) + " < " +
                              quoted(in) + " > " + quoted(out);
  return exitstatus(std::system(command.c_str()), err);
}

// Reading /proc/self/mem from its start, where nothing is mapped.
unreadable unreadablefile() { return {"/proc/self/mem", "Input/output error"}; }

struct child::handles {
  pid_t pid = -1;
  int in = -1;   // the program's standard input
  int out = -1;  // the program's standard output
};

child::child() : h_(new handles) {}

child::~child() {
  closeinput();
  if (h_->out >= 0) close(h_->out);
  if (h_->pid > 0) waitpid(h_->pid, nullptr, 0);
}

bool child::start(const std::filesystem::path& exe, const std::filesystem::path& folder,
                  std::string* err) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    *err = std::strerror(errno);
    return false;
  }
  // A program that stops reading must not kill the test with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  h_->pid = fork();
  if (h_->pid < 0) {
    *err = std::strerror(errno);
    return false;
  }
  if (h_->pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    if (chdir(folder.c_str()) == 0) execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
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

std::string child::read(std::size_t n) {
  std::string bytes(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(h_->out, &bytes[got], n - got);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  bytes.resize(got);
  return bytes;
}

int child::finish(std::string* rest) {
  closeinput();
  char block[4096];
  for (ssize_t r; (r = ::read(h_->out, block, sizeof block)) > 0;) {
    rest->append(block, static_cast<std::size_t>(r));
  }
  close(h_->out);
  h_->out = -1;
  int status = 0;
  if (waitpid(h_->pid, &status, 0) != h_->pid) return -1;
  h_->pid = -1;
  std::string err;
  return exitstatus(status, &err);
}
