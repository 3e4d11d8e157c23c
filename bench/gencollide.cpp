// Writes a word list crafted the way an attacker would against a word set
// whose hash has no secret key: every word gets the same low hash bits, so
// all of them want the same table slot and each insert walks past all the
// words before it. The hash is the one ORVANTIL used before its hash was
// keyed at random (0.1.0); it is inverted here, which any unkeyed hash of
// this kind allows. With --random, the same number of random words of the
// same shape, to compare with.
//
//   gencollide [--random] COUNT SEED FILE

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace {

constexpr std::uint64_t k1 = 0x9e3779b97f4a7c15u, k2 = 0xc4ceb9fe1a85ec53u;

// The inverse of multiplication by an odd number, modulo 2 to the 64th.
constexpr std::uint64_t inverse(std::uint64_t a) {
  std::uint64_t x = a;
  for (int i = 0; i < 6; ++i) x *= 2 - a * x;
  return x;
}

// The old hash of an eight-byte word: a start that depends on the length
// alone, one mix of the word's bytes, one final mix.
std::uint64_t oldhash(std::uint64_t bytes) {
  std::uint64_t h = 0x243f6a8885a308d3u ^ (8 * 0xff51afd7ed558ccdu);
  h = (h ^ bytes) * k1;
  h ^= h >> 29;
  h ^= h >> 33;
  h *= k2;
  return h ^ (h >> 33);
}

// The eight bytes whose old hash is `hash`: each step undone in turn.
std::uint64_t unhash(std::uint64_t h) {
  h ^= h >> 33;  // a shift of 33 or more undoes itself
  h *= inverse(k2);
  h ^= h >> 33;
  h ^= (h >> 29) ^ (h >> 58);
  h *= inverse(k1);
  return h ^ (0x243f6a8885a308d3u ^ (8 * 0xff51afd7ed558ccdu));
}

// Bytes that a word keeps as they are: a to z and 128 and above.
bool wordbytes(std::uint64_t bytes) {
  for (int k = 0; k < 8; ++k) {
    const auto b = static_cast<unsigned>(bytes >> (8 * k) & 0xff);
    if (!((b >= 'a' && b <= 'z') || b >= 128)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool random = argc == 5 && std::strcmp(argv[1], "--random") == 0;
  if (argc != 4 + (random ? 1 : 0)) {
    std::fprintf(stderr, "usage: gencollide [--random] COUNT SEED FILE\n");
    return 2;
  }
  const long long count = std::atoll(argv[argc - 3]);
  std::mt19937_64 rng(std::strtoull(argv[argc - 2], nullptr, 10));
  std::ofstream out(argv[argc - 1], std::ios::binary);
  // Low bits shared by every crafted word: the table's index for any table
  // of up to 2^24 slots.
  constexpr std::uint64_t low = (std::uint64_t{1} << 24) - 1, target = 0x5a5a5a & low;
  for (long long made = 0; made < count;) {
    std::uint64_t bytes = 0;
    if (random) {
      bytes = rng();
    } else {
      bytes = unhash((rng() & ~low) | target);
      if (oldhash(bytes) != ((oldhash(bytes) & ~low) | target)) return 3;  // no inverse
    }
    if (!wordbytes(bytes)) continue;
    char word[9];
    std::memcpy(word, &bytes, 8);
    word[8] = '\n';
    out.write(word, 9);
    ++made;
  }
  return out ? 0 : 1;
}
