// What the tests do each platform's own way: run the real program, and know
// the bytes and reasons that differ by design (platform-posix.cpp,
// platform-win32.cpp).
#ifndef ORVANTIL_TESTS_PLATFORM_H
#define ORVANTIL_TESTS_PLATFORM_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace testing {
class AssertionResult;
}

#ifdef _WIN32
constexpr bool onwindows = true;
#else
constexpr bool onwindows = false;
#endif

#ifdef ORVANTIL_EXE
// The real program, as the build made it.
inline const std::filesystem::path exe = std::filesystem::u8path(ORVANTIL_EXE);
#endif

// How a run of the real program ended, and what it showed.
struct result {
  int status;
  std::string screen;
};

// How long a test waits for the real program to show or do something: long
// enough for a slow, shared machine, and a hang still fails long before the
// test's own timeout.
constexpr std::chrono::seconds patience(60);

// The line end that text-mode output stores: CR LF on Windows, LF elsewhere.
extern const std::string_view textlineend;

// Runs `program` in `folder` through the system's command interpreter
// (std::system: /bin/sh, or cmd.exe on Windows), its standard input read from
// the file `in` and its standard output written to the file `out`, after the
// interpreter's commands in `setup`. Returns the exit status, or -1 with the
// reason in `err` when the program did not end normally.
int runredirected(const std::filesystem::path& program, const std::filesystem::path& folder,
                  const std::filesystem::path& in, const std::filesystem::path& out,
                  const std::string& setup, std::string* err);

// Runs `work` on a thread of its own whose stack holds `bytes`, and waits
// until it ends: what the program does on a thread must fit a small stack
// (a Windows thread's is 1 MiB unless asked for more). False when no such
// thread could be started.
bool runonstack(std::size_t bytes, const std::function<void()>& work);

// A file that opens but gives a read error at its first byte, and the reason
// the system gives for it; an empty name when this system has none.
struct unreadable {
  std::string name;
  std::string reason;
};
unreadable unreadablefile();

// The state of a lease that some program holds on `file`, as the system
// lists them (/proc/locks on Linux): "ACTIVE", "BREAKING" when a writer
// waits in its open for the holder to let go, or "" when there is none, and
// on a system without leases.
std::string leaseon(const std::filesystem::path& file);

// Waits, up to the tests' patience, until a writer on another thread is
// `ready`, or waits in its open for a lease on `file` to be let go of; true
// for the lease.
inline bool awaitwriter(const std::filesystem::path& file, const std::atomic<bool>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!ready && std::chrono::steady_clock::now() < deadline) {
    if (leaseon(file) == "BREAKING") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The real program running in a folder, its standard input written and its
// screen (standard output) read while it runs; the screen read so far is
// kept. On POSIX each read or wait below gives up after a minute (finish then
// kills the program), so that a hang fails its test early; on Windows they
// wait as long as it takes, and the test's own timeout stops a hang.
class child {
 public:
  child();
  // Kills a program that is still running.
  ~child();
  child(const child&) = delete;
  child& operator=(const child&) = delete;

  // Starts `program` in `folder`. False, with the reason in `err`, when it could
  // not be started.
  bool start(const std::filesystem::path& program, const std::filesystem::path& folder,
             std::string* err);
#ifndef _WIN32
  // The same, with `inchild` run in the new process, in `folder`, just before
  // the program starts: limits, another user, another standard input.
  bool start(const std::filesystem::path& program, const std::filesystem::path& folder,
             const std::function<void()>& inchild, std::string* err);
#endif

  // Writes `bytes` to its standard input and pushes them through at once.
  // False when the program no longer reads it.
  bool write(const std::string& bytes);
  // Closes its standard input: the program then reads the end of the input.
  void closeinput();

  // Reads the screen until it holds `size` bytes; fewer only at its end.
  const std::string& readto(std::size_t size);
#ifdef __linux__
  // Reads the screen until it shows `text` anew and ends with it: the program
  // then waits for input. Then waits until the program sleeps, as a blocked
  // read does; a program that spins on its input never gets there. (The
  // state is read from /proc, hence Linux only.)
  ::testing::AssertionResult waitsafter(const std::string& text);
#endif
  // The screen read so far.
  const std::string& screen() const { return screen_; }

  // Ends the program at once: SIGKILL on POSIX, TerminateProcess on Windows.
  void kill();
#ifndef _WIN32
  // Sends the program `number` (SIGSTOP and SIGCONT hold it at a moment of
  // the test's choosing).
  void sendsignal(int number);
#endif
  // Closes its standard input (unless told not to), reads the rest of the
  // screen and waits for the program to end. Returns its exit status; on
  // POSIX minus the signal that ended it, or `hung`; -1 when it never started.
  int finish(bool close = true);

  static constexpr int hung = 1000;

 private:
  struct handles;
  std::unique_ptr<handles> h_;
  std::string screen_;
};

#endif  // ORVANTIL_TESTS_PLATFORM_H
