// The console: what the user types, as the dialogue reads it (answers as
// UTF-8 bytes, file names taken as UTF-8 on every system), and the progress
// line shown while a big file is read.
#ifndef TRELK_CONSOLE_H
#define TRELK_CONSOLE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "utf16.h"

// A stream buffer over the console's typing, which arrives as UTF-16 code
// units, yielding it as UTF-8 bytes through a utf16decoder. It reads through
// a `reader`, a block of units at a time, and holds only one block and its
// UTF-8: memory does not grow with the input.
class utf16inbuf : public std::streambuf {
 public:
  // Fills up to `room` units at `units` and returns how many it filled: 0 at
  // the end of the input or on an error. It is not called again after a 0.
  using reader = std::function<std::size_t(char16_t* units, std::size_t room)>;

  // `block`: the most units asked of `read` at once.
  explicit utf16inbuf(reader read, std::size_t block = std::size_t{1} << 16);

 protected:
  int_type underflow() override;

 private:
  reader read_;
  std::size_t block_;
  std::unique_ptr<char16_t[]> units_;
  std::unique_ptr<char[]> bytes_;  // the get area
  utf16decoder decoder_;
};

// What a console's reader hands over, made what text-mode input makes of
// it, before it is decoded (utf16inbuf):
//   - CR LF becomes LF; a CR alone stays;
//   - Ctrl-Z (U+001A) ends the input, as it does at a Windows console.
// A file keeps both, as its bytes would.
utf16inbuf::reader consoletext(utf16inbuf::reader read);

// Sets `file` to the file that the typed `name` names, relative to `folder`
// (an empty folder takes it as typed). The name is taken as UTF-8, so that
// "Gr\xc3\xbc\xc3\x9f" "e.txt" names the same file on every system. When no
// file has the name as typed, what pasting adds around a name is dropped:
// the spaces and tabs at either end, when the rest names a file, and then one
// pair of double quotes around it, as Windows' "Copy as path" and a file
// dragged into the console window give it (a Windows name never holds a
// '"'). A name with blanks that names a file is used as typed. False when the
// name cannot name a file here: on Windows, bytes that are no UTF-8.
bool typedpath(const std::filesystem::path& folder, const std::string& name,
               std::filesystem::path* file);

// When standard input is a console, makes std::cin read what is typed there
// as UTF-8 through a utf16inbuf; the console's own code page would otherwise
// mangle every letter beyond ASCII. Input from a pipe or a file is left as it
// is: its bytes are taken as UTF-8. Nothing to do where consoles deliver bytes.
void openconsole();

// The most bytes of an answer that are kept. A file name is the longest
// answer there is, and no system takes one this long: Linux takes 4,096
// bytes in one call, Windows 32,767 UTF-16 units, at most 98,301 bytes of
// UTF-8. Far below a megabyte, so that a line of any length, pasted by
// mistake or sent on purpose, costs no more memory than this.
constexpr std::size_t answerbytes = std::size_t{128} << 10;

// One answer typed at the console: the whole line without its line end (and
// without a CR before it), `whole`. Of a line longer than answerbytes only
// the first answerbytes bytes are kept, and `whole` is false: the rest of
// the line is read and dropped, so that the next answer is the next line.
struct typedanswer {
  std::string text;
  bool whole = true;
};

// Reads one answer. Empty when the input has ended. Flushes `out` first, so
// the question is on screen before the program waits.
typedanswer readanswer(std::istream& in, std::ostream& out);

// True when an answer says yes: "y" or "yes" in any case, with blanks (spaces
// and tabs) around it. Every other answer, an empty one included, says no.
bool saysyes(const std::string& answer);

// A stream buffer over the screen that a failed write never silences for
// good. A write the console says to try again (EINTR, EAGAIN: a console or
// pipe that another program made non-blocking, full for a moment) is tried
// again; what the console will not take at all is dropped, those bytes
// alone. The stream never fails, so the next screen, the reason a save
// failed among them, still reaches the user whenever the console takes it.
// Bytes are held until a flush or a full buffer.
class screenbuf : public std::streambuf {
 public:
  // Writes some of the `size` bytes at `data` and returns how many: 0 when
  // the console says to try again (once it may take more, when that can be
  // waited for), -1 when it takes none of them.
  using writer = std::function<std::ptrdiff_t(const char* data, std::size_t size)>;

  explicit screenbuf(writer write, std::size_t size = 4096);
  ~screenbuf() override;
  screenbuf(const screenbuf&) = delete;
  screenbuf& operator=(const screenbuf&) = delete;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  // Writes what the buffer holds, or drops what the console will not take.
  void drain();

  writer write_;
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;
};

// Writes to standard output as a screenbuf's writer (console-posix.cpp,
// console-win32.cpp).
std::ptrdiff_t writescreen(const char* data, std::size_t size);

// True when standard error is a terminal, where a progress line may be shown
// without ending up in a log (console-posix.cpp, console-win32.cpp).
bool stderristerminal();

// Shows how far the reading of a file has come, on standard error, rewriting
// one line in place: "NN% read, MMMM MB/s". Only for files over 64 MiB and
// only when standard error is a terminal, so that nothing reaches a log or
// the screen's text. The line is cleared when the object goes.
class progressline {
 public:
  progressline() = default;
  progressline(const progressline&) = delete;
  progressline& operator=(const progressline&) = delete;
  ~progressline();
  // Hears that `done` of `total` bytes are read (a progressfn).
  void update(std::uintmax_t done, std::uintmax_t total);

 private:
  int state_ = 0;       // 0 not yet decided, 1 to be shown, -1 never shown
  bool shown_ = false;  // a line is on the screen, to be cleared
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  // The first block shows at once, however fast the rest goes.
  std::chrono::steady_clock::time_point last_ = start_ - std::chrono::seconds(1);
};

#endif  // TRELK_CONSOLE_H
