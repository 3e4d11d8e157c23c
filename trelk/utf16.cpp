// UTF-16 to UTF-8, one decoder for the console and for files.

#include "utf16.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "groupkinds.h"  // which x86 instruction sets the build has
#ifdef TRELK_X86_SPLITTERS
#include <emmintrin.h>
#endif

namespace {

constexpr char32_t replacement = 0xFFFD;

bool issurrogate(char16_t unit) { return (unit & 0xF800) == 0xD800; }
bool islow(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }

char* pututf8(char32_t c, char* out) {
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return out + 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return out + 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return out + 4;
}

char32_t pair(char16_t high, char16_t low) {
  return 0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{low} - 0xDC00);
}

bool hostislittle() {
  const std::uint16_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

}  // namespace

char* utf16decoder::decode(const char16_t* units, std::size_t count, char* out) {
  const char16_t* p = units;
  const char16_t* const end = units + count;
  if (high_ != 0 && p < end) {
    if (islow(*p)) {
      out = pututf8(pair(high_, *p), out);
      ++p;
    } else {
      out = pututf8(replacement, out);
    }
    high_ = 0;
  }
  while (p < end) {
    // Text is mostly ASCII: sixteen units at a time while all are, then
    // four at a time.
#ifdef TRELK_X86_SPLITTERS
    while (end - p >= 16) {
      const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
      const __m128i above = _mm_set1_epi16(-0x80);
      const __m128i zero = _mm_setzero_si128();
      // One bit a unit: set where the unit is ASCII.
      const int ascii =
          _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(first, above), zero),
                                            _mm_cmpeq_epi16(_mm_and_si128(second, above), zero)));
      // All sixteen bytes are written, and those of the ASCII units before
      // the first other one kept: sixteen units have room for more.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(first, second));
      if (ascii == 0xFFFF) {
        out += 16;
        p += 16;
        continue;
      }
      const int kept = __builtin_ctz(static_cast<unsigned>(~ascii));
      out += kept;
      p += kept;
      break;
    }
#endif
    while (end - p >= 4) {
      std::uint64_t four;
      std::memcpy(&four, p, sizeof four);
      if ((four & 0xFF80FF80FF80FF80u) != 0) break;
      out[0] = static_cast<char>(p[0]);
      out[1] = static_cast<char>(p[1]);
      out[2] = static_cast<char>(p[2]);
      out[3] = static_cast<char>(p[3]);
      out += 4;
      p += 4;
    }
    if (p == end) break;
    const char16_t unit = *p++;
    if (unit < 0x800) {
      // One byte or two, without a branch: letters beyond ASCII and the
      // blanks between them alternate too often to guess which. Such
      // letters come in words, and the words in runs: the units after this
      // one are taken here while they are below U+0800, until two in a row
      // are ASCII, where a run of ASCII may begin.
      char16_t next = unit;
      for (;;) {
        const bool two = next >= 0x80;
        out[0] = static_cast<char>(two ? 0xC0 | (next >> 6) : next);
        out[1] = static_cast<char>(0x80 | (next & 0x3F));
        out += two ? 2 : 1;
        if (p == end || *p >= 0x800 || (*p < 0x80 && (p + 1 == end || p[1] < 0x80))) break;
        next = *p++;
      }
    } else if (!issurrogate(unit)) {
      out = pututf8(unit, out);
    } else if (islow(unit) || (p != end && !islow(*p))) {
      // A low surrogate alone, or a high one that no low one follows.
      out = pututf8(replacement, out);
    } else if (p == end) {
      high_ = unit;
    } else {
      out = pututf8(pair(unit, *p), out);
      ++p;
    }
  }
  return out;
}

char* utf16decoder::finish(char* out) {
  if (high_ == 0) return out;
  high_ = 0;
  return pututf8(replacement, out);
}

utf16source::utf16source(bytesource& from, byteorder order, std::size_t block)
    : from_(from),
      swap_((order == byteorder::little) != hostislittle()),
      block_(std::max<std::size_t>(block, 2)),
      units_(new char16_t[block_]),
      bytes_(new char[utf16decoder::room(block_)]) {}

readcount utf16source::read(char* to, std::size_t room) {
  std::size_t got = 0;
  while (got < room && (at_ < end_ || refill())) {
    const std::size_t n = std::min(room - got, static_cast<std::size_t>(end_ - at_));
    std::memcpy(to + got, at_, n);
    at_ += n;
    got += n;
  }
  if (got > 0) return {got, {}};
  return {0, failure_};
}

bool utf16source::refill() {
  char* const start = bytes_.get();
  char* const end =
      decoder_.decodeblock([this](char16_t* block, std::size_t room) { return units(block, room); },
                           units_.get(), block_, start);
  at_ = start;
  end_ = end;
  return end != start;
}

std::size_t utf16source::units(char16_t* units, std::size_t room) {
  // The bytes land in the units as they are, and are turned round where the
  // file's order is not this machine's.
  if (!failure_.empty()) return 0;
  auto* const bytes = reinterpret_cast<char*>(units);
  std::size_t have = 0;
  if (odd_) bytes[have++] = oddbyte_;
  odd_ = false;
  bool ended = false;
  while (have < 2 && !ended) {
    const readcount got = from_.read(bytes + have, 2 * room - have);
    have += got.bytes;
    if (!got.failure.empty()) {
      failure_ = got.failure;
      // What came before the failure is text like any other; then it ends.
      ended = true;
    } else if (got.bytes == 0) {
      ended = true;
    }
  }
  std::size_t count = have / 2;
  if (swap_) {
    for (std::size_t i = 0; i < count; ++i) {
      units[i] = static_cast<char16_t>((units[i] >> 8) | (units[i] << 8));
    }
  }
  if (have % 2 != 0) {
    if (ended && failure_.empty()) {
      // The file ends in half a unit.
      units[count++] = static_cast<char16_t>(replacement);
    } else {
      odd_ = true;
      oddbyte_ = bytes[have - 1];
    }
  }
  return count;
}
