// Sorted lists for tests: a sorted list's words as strings, to compare with
// the plain model's, and a sorted list made from words, to write or save.
#ifndef ORVANTIL_TESTS_WORDLISTS_H
#define ORVANTIL_TESTS_WORDLISTS_H

#include <string>
#include <vector>

#include "wordorder.h"
#include "wordset.h"

inline std::vector<std::string> listof(const sortedwords& sorted) {
  return std::vector<std::string>(sorted.begin(), sorted.end());
}

// The distinct words of `words` as the program's sort hands them to the
// save: in ascending byte order, each once. Every word must be one that a
// set takes (wordset::takes).
inline sortedwords sortedlist(const std::vector<std::string>& words) {
  wordset set(wordkey::fromseed(1));
  for (const std::string& word : words) set.insert(word);
  return takeordered(&set, 1, 1);
}

#endif  // ORVANTIL_TESTS_WORDLISTS_H
