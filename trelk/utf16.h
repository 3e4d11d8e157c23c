// UTF-16 read as UTF-8: what a Windows console types (utf16inbuf, in
// console.h), and the files that Notepad saves as "Unicode" (UTF-16 with a
// byte-order mark), both reach the word pipeline as the UTF-8 bytes of the
// same text.
#ifndef TRELK_UTF16_H
#define TRELK_UTF16_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

#include "bytesource.h"

// Turns UTF-16 code units into UTF-8, a run of units at a time:
//   - each character becomes its UTF-8 bytes; a surrogate pair becomes one
//     four-byte character, also when two runs split it;
//   - a surrogate without its partner becomes U+FFFD, the replacement
//     character, rather than bytes that are no UTF-8;
//   - every other unit, NUL, CR and Ctrl-Z included, is a character like any
//     other.
class utf16decoder {
 public:
  // Letters beyond ASCII are decoded eight units at a time with AVX2's
  // shuffle where `shuffles` and the processor has AVX2, one at a time
  // otherwise: the tests try both.
  explicit utf16decoder(bool shuffles = true);

  // The most bytes that decoding `count` units (and finishing) can give.
  static constexpr std::size_t room(std::size_t count) { return 3 * count + 3; }

  // Writes the UTF-8 of the `count` units at `units` to `out`, which has
  // room(count) bytes, and returns the end of what it wrote. A high
  // surrogate at the end waits for the next run.
  char* decode(const char16_t* units, std::size_t count, char* out);

  // At the end of the input: a high surrogate still waiting becomes U+FFFD.
  char* finish(char* out);

  // Reads units with `read(units, count)` (which gives 0 at their end) and
  // decodes them to `out`, which has room(count) bytes, until some bytes
  // come or the units end; returns the end of the bytes, which is `out`
  // once the units have ended. A read can yield nothing to show: half a
  // surrogate pair.
  template <class Read>
  char* decodeblock(Read&& read, char16_t* units, std::size_t count, char* out) {
    char* end = out;
    while (end == out && !ended_) {
      const std::size_t got = read(units, count);
      if (got == 0) {
        ended_ = true;
        end = finish(end);
      } else {
        end = decode(units, got < count ? got : count, end);
      }
    }
    return end;
  }

 private:
  bool shuffles_;
  char16_t high_ = 0;   // a high surrogate waiting for its partner
  bool ended_ = false;  // decodeblock has read the units' end
};

// The byte order of a UTF-16 file, told by its mark: FF FE little-endian,
// FE FF big-endian.
enum class byteorder { little, big };

// The text of a UTF-16 file, in the given byte order, as UTF-8 bytes: the
// bytes come from `from` (after the mark) and are decoded a block of `block`
// units at a time. A lone byte at the very end, half a unit, becomes U+FFFD.
// A failed read of `from` ends the text with that read's reason. It holds
// only one block and its UTF-8: memory does not grow with the input.
class utf16source : public bytesource {
 public:
  utf16source(bytesource& from, byteorder order, std::size_t block = std::size_t{1} << 16);
  readcount read(char* to, std::size_t room) override;
  // The UTF-16 bytes still to come: the UTF-8 is as big as them, give or
  // take half.
  std::uint64_t sizehint() const override;

 private:
  // Fills up to `room` units from `from_`: 0 at the end or after a failure.
  std::size_t units(char16_t* units, std::size_t room);
  // Decodes up to `count` units (at most block_) to `out`, which has
  // room(count) bytes; returns the end of the bytes, `out` at the text's end.
  char* decodeto(char* out, std::size_t count);

  bytesource& from_;
  bool swap_;
  bool odd_ = false;  // a byte read ahead of its unit's second
  char oddbyte_ = 0;
  std::string failure_;
  std::size_t block_;
  std::unique_ptr<char16_t[]> units_;
  // Units decoded straight into a read's room: where fewer fit, they are
  // decoded to bytes_ and copied.
  static constexpr std::size_t fewest = 64;
  std::unique_ptr<char[]> bytes_;  // the UTF-8 of the last few units
  const char* at_ = nullptr;       // what of it is still to be read
  const char* end_ = nullptr;
  utf16decoder decoder_;
};

#endif  // TRELK_UTF16_H
