// What the word rules make of each of the 256 byte values, worked out once at
// compile time from the one cleaning rule, changebyte. wordchanger cleans with
// these tables, and the scanner's byte kinds and lowering come from them, so
// no reader can disagree with the cleaning about a single byte.
#ifndef TRELK_BYTETABLES_H
#define TRELK_BYTETABLES_H

#include <array>
#include <cstddef>

// The cleaning of one byte: A to Z become a to z; a to z, NUL and every byte
// of 128 and above (the bytes of UTF-8 letters) stay as they are; every other
// byte (controls, blanks, digits, ASCII punctuation, DEL) becomes a space.
constexpr unsigned char changebyte(unsigned char b) {
  if (b >= 'A' && b <= 'Z') return static_cast<unsigned char>(b - 'A' + 'a');
  if (b == 0 || b >= 128 || (b >= 'a' && b <= 'z')) return b;
  return ' ';
}

// The bytes that end a token: space, tab, LF, VT, FF and CR.
constexpr bool isseparator(unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

namespace bytetables {

template <class F>
constexpr std::array<unsigned char, 256> tableof(F f) {
  std::array<unsigned char, 256> table{};
  for (std::size_t b = 0; b < 256; ++b) table[b] = f(static_cast<unsigned char>(b));
  return table;
}

}  // namespace bytetables

// What changeword makes of each byte.
inline constexpr std::array<unsigned char, 256> changetable =
    bytetables::tableof([](unsigned char b) { return changebyte(b); });

// How the scanner sees each byte: part of a word (kept by cleaning), a byte
// that cleaning turns into a space, or a separator between tokens.
enum : unsigned char { wordbyte = 0, spacebyte = 1, separatorbyte = 2 };
inline constexpr std::array<unsigned char, 256> kindtable =
    bytetables::tableof([](unsigned char b) -> unsigned char {
      if (isseparator(b)) return separatorbyte;
      return changebyte(b) == ' ' ? spacebyte : wordbyte;
    });

// Cleaning without the spaces: a word byte as cleaning leaves it, every
// other byte as it is. The scanner lowers tokens with this and counts the
// would-be spaces instead of writing them, since a token that has one inside
// is no word anyway and a trailing one is only trimmed.
inline constexpr std::array<unsigned char, 256> lowertable = bytetables::tableof(
    [](unsigned char b) -> unsigned char { return changebyte(b) == ' ' ? b : changebyte(b); });

#endif  // TRELK_BYTETABLES_H
