// What the user types at the console, as the dialogue reads it: answers as
// UTF-8 bytes, and file names taken as UTF-8 on every system.
#ifndef TRELK_CONSOLE_H
#define TRELK_CONSOLE_H

#include <cstddef>
#include <filesystem>
#include <functional>
#include <streambuf>
#include <string>
#include <utility>

// A stream buffer over text that arrives as UTF-16 code units, the way a
// Windows console delivers what is typed, yielding it as UTF-8 bytes:
//   - each character becomes its UTF-8 bytes; a surrogate pair becomes one
//     four-byte character, also when two reads split it;
//   - a surrogate without its partner becomes U+FFFD, the replacement
//     character, rather than bytes that are no UTF-8;
//   - CR LF becomes LF, as text-mode input makes of it; a CR alone stays;
//   - Ctrl-Z (U+001A) ends the input, as it does at a Windows console.
class utf16inbuf : public std::streambuf {
 public:
  // Fills up to `room` units at `units` and returns how many it filled: 0 at
  // the end of the input or on an error.
  using reader = std::function<std::size_t(char16_t* units, std::size_t room)>;

  explicit utf16inbuf(reader read) : read_(std::move(read)) {}

 protected:
  int_type underflow() override;

 private:
  // Appends the UTF-8 bytes of `unit` (or of the pair it completes) to bytes_.
  void decode(char16_t unit);

  reader read_;
  std::string bytes_;  // decoded bytes: the get area
  char16_t high_ = 0;  // a high surrogate waiting for its partner
  bool cr_ = false;    // a CR waiting to see whether LF follows
  bool ended_ = false;
};

// Sets `file` to the file that the typed `name` names, relative to `folder`
// (an empty folder takes it as typed). The name is taken as UTF-8, so that
// "Gr\xc3\xbc\xc3\x9f" "e.txt" names the same file on every system. False when
// the name cannot name a file here: on Windows, bytes that are no UTF-8.
bool typedpath(const std::filesystem::path& folder, const std::string& name,
               std::filesystem::path* file);

// When standard input is a console, makes std::cin read what is typed there
// as UTF-8 through a utf16inbuf; the console's own code page would otherwise
// mangle every letter beyond ASCII. Input from a pipe or a file is left as it
// is: its bytes are taken as UTF-8. Nothing to do where consoles deliver bytes.
void openconsole();

#endif  // TRELK_CONSOLE_H
