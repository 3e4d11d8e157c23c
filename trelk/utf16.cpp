// UTF-16 to UTF-8, one decoder for the console and for files.

#include "utf16.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "groupmasks-avx2.h"  // which x86 instruction sets the build has
#include "instructionsets.h"
#ifdef TRELK_X86_SPLITTERS
#include <immintrin.h>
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

#ifdef TRELK_X86_SPLITTERS
// For eight units below U+0800, told by which of them are ASCII (bit k for
// unit k): which of their sixteen bytes (a lead and a trail a unit) make
// their UTF-8, in order, and how many.
struct compaction {
  unsigned char order[256][16];
  unsigned char length[256];
};

constexpr compaction makecompaction() {
  compaction made{};
  for (unsigned ascii = 0; ascii < 256; ++ascii) {
    unsigned char n = 0;
    for (unsigned k = 0; k < 8; ++k) {
      made.order[ascii][n++] = static_cast<unsigned char>(2 * k);
      if ((ascii >> k & 1) == 0) made.order[ascii][n++] = static_cast<unsigned char>(2 * k + 1);
    }
    made.length[ascii] = n;
    while (n < 16) made.order[ascii][n++] = 0x80;  // a zero byte, past the end
  }
  return made;
}

constexpr compaction compactions = makecompaction();

// Letters beyond ASCII with the blanks between them, eight units at a time
// with AVX2's byte shuffle while all eight are below U+0800 and not all are
// ASCII: each unit's two bytes made at once, an ASCII unit's second one
// dropped. Writes 16 bytes for each eight, of which it keeps as many as
// their UTF-8 has; the units left have room for the rest. Returns where it
// stopped.
[[gnu::target("avx2")]] const char16_t* twobyteruns(const char16_t* p, const char16_t* end,
                                                    char*& out) {
  while (end - p >= 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i zero = _mm_setzero_si128();
    const __m128i below800 = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(-0x800)), zero);
    if (_mm_movemask_epi8(below800) != 0xFFFF) break;
    const __m128i ascii16 = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(-0x80)), zero);
    const auto ascii =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(ascii16, zero)) & 0xFF);
    if (ascii == 0xFF) break;  // a run of ASCII may begin
    const __m128i lead = _mm_blendv_epi8(
        _mm_or_si128(_mm_srli_epi16(units, 6), _mm_set1_epi16(0xC0)), units, ascii16);
    const __m128i trail =
        _mm_or_si128(_mm_and_si128(units, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
    const __m128i pairs = _mm_or_si128(lead, _mm_slli_epi16(trail, 8));
    const __m128i order =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(compactions.order[ascii]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(pairs, order));
    out += compactions.length[ascii];
    p += 8;
  }
  return p;
}
#endif

// Whether twobyteruns is built and runs here: the processor has AVX2, as
// the scanner's AVX2 splitter asks.
bool canshuffle() {
#ifdef TRELK_X86_SPLITTERS
  return instructiontable::canrun<avx2kinds>();
#else
  return false;
#endif
}

}  // namespace

utf16decoder::utf16decoder(bool shuffles) : shuffles_(shuffles && canshuffle()) {}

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
#ifdef TRELK_X86_SPLITTERS
    if (shuffles_ && *p < 0x800) {
      const char16_t* const from = p;
      p = twobyteruns(p, end, out);
      if (p != from) continue;
    }
#endif
    const char16_t unit = *p++;
    if (unit < 0x800) {
      // One byte or two, without a branch: letters beyond ASCII and the
      // blanks between them alternate too often to guess which. Such
      // letters come in words, and the words in runs: the units after this
      // one are taken here while they are below U+0800, four at a time
      // where the next four are, until a run of ASCII may begin (two in a
      // row, or four).
      const auto put = [&out](char16_t next) {
        const bool two = next >= 0x80;
        out[0] = static_cast<char>(two ? 0xC0 | (next >> 6) : next);
        out[1] = static_cast<char>(0x80 | (next & 0x3F));
        out += two ? 2 : 1;
      };
      put(unit);
      for (;;) {
        std::uint64_t four = 0;
        if (end - p >= 4) std::memcpy(&four, p, sizeof four);
        if (end - p >= 4 && (four & 0xF800F800F800F800u) == 0 &&
            (four & 0xFF80FF80FF80FF80u) != 0) {
          put(p[0]);
          put(p[1]);
          put(p[2]);
          put(p[3]);
          p += 4;
          continue;
        }
        if (p == end || *p >= 0x800 || (*p < 0x80 && (p + 1 == end || p[1] < 0x80))) break;
        put(*p++);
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
      bytes_(new char[utf16decoder::room(fewest)]) {}

readcount utf16source::read(char* to, std::size_t room) {
  // Where the room holds the UTF-8 of many units, they are decoded straight
  // into it; only the last few bytes of a room wait in bytes_ for the next
  // read.
  std::size_t got = 0;
  while (got < room) {
    if (at_ < end_) {
      const std::size_t n = std::min(room - got, static_cast<std::size_t>(end_ - at_));
      std::memcpy(to + got, at_, n);
      at_ += n;
      got += n;
      continue;
    }
    // room(count) <= room - got.
    const std::size_t fits = (room - got) / 3;
    // A room nearly full is handed over as it is: each further pass would
    // ask the file for fewer bytes.
    if (got > 0 && fits < room / 16) break;
    if (fits > fewest) {
      char* const start = to + got;
      char* const stop = decodeto(start, std::min(block_, fits - 1));
      if (stop == start) break;
      got += static_cast<std::size_t>(stop - start);
    } else {
      char* const start = bytes_.get();
      at_ = start;
      end_ = decodeto(start, std::min(block_, fewest));
      if (end_ == start) break;
    }
  }
  if (got > 0) return {got, {}};
  return {0, failure_};
}

std::uint64_t utf16source::sizehint() const { return from_.sizehint(); }

char* utf16source::decodeto(char* out, std::size_t count) {
  return decoder_.decodeblock(
      [this](char16_t* block, std::size_t room) { return units(block, room); }, units_.get(), count,
      out);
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
