// A sorted list's words as strings, to compare with the plain model's.
#ifndef ORVANTIL_TESTS_WORDLISTS_H
#define ORVANTIL_TESTS_WORDLISTS_H

#include <string>
#include <vector>

#include "wordorder.h"

inline std::vector<std::string> listof(const sortedwords& sorted) {
  return std::vector<std::string>(sorted.begin(), sorted.end());
}

#endif  // ORVANTIL_TESTS_WORDLISTS_H
