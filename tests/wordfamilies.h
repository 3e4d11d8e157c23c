// Families of words alike but for one or two of their bytes: what a file
// crafted to crowd a keyed hash or a table's slots would hold.
#ifndef TESTS_WORDFAMILIES_H
#define TESTS_WORDFAMILIES_H

#include <cstddef>
#include <string>
#include <vector>

// `word` with every byte value at place `p` (256 words) when `p == q`, or
// with 32 values at each of `p` and `q` (1,024 words), bytes of 128 and up
// as the letters of UTF-8 text are.
inline std::vector<std::string> alikebut(std::string word, std::size_t p, std::size_t q) {
  std::vector<std::string> family;
  for (int i = 0; i < (p == q ? 256 : 32 * 32); ++i) {
    if (p == q) {
      word[p] = static_cast<char>(i);
    } else {
      word[p] = static_cast<char>(0x80 + i % 32);
      word[q] = static_cast<char>(0x80 + i / 32);
    }
    family.push_back(word);
  }
  return family;
}

#endif  // TESTS_WORDFAMILIES_H
