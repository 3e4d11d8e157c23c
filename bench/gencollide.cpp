// Writes a word list crafted the way an attacker would against a word set
// whose hash has no secret key: every word gets the same low hash bits, so
// all of them want the same table slot and each insert walks past all the
// words before it. The hash is the one ORVANTIL used before its hash was
// keyed at random (0.1.0); it is inverted here, which any unkeyed hash of
// this kind allows. With --random, the same number of random words of the
// same shape, to compare with.
//
// With --vary P Q, a file of SIZE bytes that says 4,096 words of 16 bytes
// again and again, each pass in another order: words alike but for bytes P
// and Q, each of which takes 64 values. Against a slot that a sum of
// products of the word's halves chooses, bytes 7 and 15 (the top byte of
// each half) reach only the slot's top bits; bytes 4 and 12, the same
// shape, are the control.
//
//   gencollide [--random] COUNT SEED FILE
//   gencollide --vary P Q SIZE SEED FILE

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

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

// The 4,096 words alike but for bytes `p` and `q`, repeated in shuffled
// passes to `size` bytes, one a line.
int writevaried(int p, int q, long long size, std::mt19937_64& rng, std::ofstream& out) {
  if (p < 0 || p > 15 || q < 0 || q > 15 || p == q) return 2;
  std::vector<std::string> words;
  std::string base = "kwrtbnlhsvdmgpxz";
  for (int i = 0; i < 64 * 64; ++i) {
    std::string word = base;
    // Bytes from 128 on: a word keeps them as they are, and there are 64.
    word[static_cast<std::size_t>(p)] = static_cast<char>(0x80 + i % 64);
    word[static_cast<std::size_t>(q)] = static_cast<char>(0x80 + i / 64);
    words.push_back(word + "\n");
  }
  std::string pass;
  for (long long written = 0; written < size; written += static_cast<long long>(pass.size())) {
    std::shuffle(words.begin(), words.end(), rng);
    pass.clear();
    for (const std::string& word : words) pass += word;
    if (size - written < static_cast<long long>(pass.size())) {
      pass.resize(static_cast<std::size_t>(size - written));
    }
    out.write(pass.data(), static_cast<std::streamsize>(pass.size()));
  }
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], "--vary") == 0) {
    std::mt19937_64 rng(std::strtoull(argv[5], nullptr, 10));
    std::ofstream out(argv[6], std::ios::binary);
    return writevaried(std::atoi(argv[2]), std::atoi(argv[3]), std::atoll(argv[4]), rng, out);
  }
  const bool random = argc == 5 && std::strcmp(argv[1], "--random") == 0;
  if (argc != 4 + (random ? 1 : 0)) {
    std::fprintf(stderr,
                 "usage: gencollide [--random] COUNT SEED FILE\n"
                 "       gencollide --vary P Q SIZE SEED FILE\n");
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
