// What the fuzz targets share: how a target stops at a broken rule, its input
// as bytes, and the list that the plain model says wordlist.txt must hold.
#ifndef ORVANTIL_FUZZ_FUZZHELPERS_H
#define ORVANTIL_FUZZ_FUZZHELPERS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "savelist.h"

// Stops the run with `what` when `ok` is false. libFuzzer then prints where
// (the stack of the abort) and keeps the input that did it.
inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// The `size` bytes at `data` as a string, NULs included.
inline std::string bytesof(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The bytes of a saved list of `words`: a word a line, each with the list's
// line end.
inline std::string listbytes(const std::vector<std::string>& words) {
  std::string bytes;
  for (const std::string& word : words) {
    bytes += word;
    bytes += listlineend;
  }
  return bytes;
}

#endif  // ORVANTIL_FUZZ_FUZZHELPERS_H
