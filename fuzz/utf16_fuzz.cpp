// Fuzz target: a file saved as UTF-16, read as the UTF-8 it stands for.
//
// The input's first byte chooses the byte order (bit 0) and how many units
// the decoder asks for at a time (the rest, plus 2); the remaining bytes are
// the file after its mark, read through a utf16source to its end. What the
// program decodes must equal, byte for byte, what the tests' plain model
// (tests/plainmodel.h) makes of the same file, and be well-formed UTF-8
// whatever the units.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "bytesource.h"
#include "fuzzhelpers.h"
#include "plainmodel.h"
#include "streamsource.h"
#include "utf16.h"

namespace {

// True when `text` is UTF-8 of characters up to U+10FFFF, no surrogates.
bool wellformed(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t more = 0;  // continuation bytes after the first
    if (b >= 0xC2 && b < 0xE0) {
      more = 1;
    } else if (b >= 0xE0 && b < 0xF0) {
      more = 2;
    } else if (b >= 0xF0 && b < 0xF5) {
      more = 3;
    } else if (b >= 0x80) {
      return false;
    }
    if (i + more >= text.size() && more > 0) return false;
    std::uint32_t c = static_cast<std::uint32_t>(more == 0 ? b : b & (0x3F >> more));
    for (std::size_t k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = c << 6 | static_cast<std::uint32_t>(next & 0x3F);
    }
    const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  const bool big = (data[0] & 1) != 0;
  const std::size_t block = std::size_t{2} + (data[0] >> 1);
  const std::string units = bytesof(data + 1, size - 1);

  std::istringstream file(units);
  streamsource bytes(file);
  utf16source text(bytes, big ? byteorder::big : byteorder::little, block);
  // Read in odd amounts, small ones and ones that the units are decoded
  // straight into by turns, so that characters straddle the reads.
  std::string got;
  char buf[1001];
  for (std::size_t k = 0;; ++k) {
    const std::size_t room = k % 2 == 0 ? 61 : sizeof buf;
    const readcount read = text.read(buf, room);
    check(read.failure.empty(), "a read of a string failed");
    if (read.bytes == 0) break;
    check(read.bytes <= room, "a read gave more bytes than it had room for");
    got.append(buf, read.bytes);
  }

  const std::string expected = plaintext((big ? "\xFE\xFF" : "\xFF\xFE") + units);
  check(got == expected, "the UTF-8 differs from the plain model's");
  check(wellformed(got), "the UTF-8 is not well-formed");
  return 0;
}
