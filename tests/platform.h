// What the tests do each platform's own way: run the real program, and know
// the bytes and reasons that differ by design (platform-posix.cpp,
// platform-win32.cpp).
#ifndef ORVANTIL_TESTS_PLATFORM_H
#define ORVANTIL_TESTS_PLATFORM_H

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#ifdef _WIN32
constexpr bool onwindows = true;
#else
constexpr bool onwindows = false;
#endif

// The line end that text-mode output stores: CR LF on Windows, LF elsewhere.
extern const std::string_view textlineend;

// Runs `exe` in `folder` through the system's command interpreter
// (std::system: /bin/sh, or cmd.exe on Windows), its standard input read from
// the file `in` and its standard output written to the file `out`, after the
// interpreter's commands in `setup`. Returns the exit status, or -1 with the
// reason in `err` when the program did not end normally.
int runredirected(const std::filesystem::path& exe, const std::filesystem::path& folder,
                  const std::filesystem::path& in, const std::filesystem::path& out,
                  const std::string& setup, std::string* err);

// A file that opens but gives a read error at its first byte, and the reason
// the system gives for it; an empty name when this system has none.
struct unreadable {
  std::string name;
  std::string reason;
};
unreadable unreadablefile();

// The real program running in a folder, its standard input written and its
// standard output read while it runs.
class child {
 public:
  child();
  ~child();
  // Starts `exe` in `folder`. False, with the reason in `err`, when it could
  // not be started.
  bool start(const std::filesystem::path& exe, const std::filesystem::path& folder,
             std::string* err);
  // Writes `bytes` to its standard input and pushes them through at once.
  bool write(const std::string& bytes);
  // Closes its standard input: the program then reads the end of the input.
  void closeinput();
  // Reads up to `n` bytes of its output; fewer only at the end of it.
  std::string read(std::size_t n);
  // Reads its output to the end and waits for it to end. Returns its exit
  // status, or -1 when it did not end normally.
  int finish(std::string* rest);

 private:
  struct handles;
  std::unique_ptr<handles> h_;
};

#endif  // ORVANTIL_TESTS_PLATFORM_H
