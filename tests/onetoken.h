// The word rules a token at a time, for tests and tools: what the scanner
// decides for a token in place, asked of one token held as a string.
#ifndef ORVANTIL_TESTS_ONETOKEN_H
#define ORVANTIL_TESTS_ONETOKEN_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trelk.h"

// True when `token`, the next token of the file that `filter` judges, makes
// a dictionary word; that word, cleaned, is left in `word`.
inline bool accepttoken(tokenfilter& filter, std::string_view token, std::string& word) {
  if (token.empty()) return false;
  word.assign(token);
  const wordchanger w;
  const auto size = static_cast<std::int64_t>(word.size());
  w.changeword(word.data(), size);
  tokenfacts t;
  t.size = token.size();
  t.first = static_cast<unsigned char>(token.front());
  t.endsinhyphen = token.back() == hyphen;
  t.endsinmark = word.back() == ' ';
  t.spaceinside = w.testword(word.data(), size - 1);
  t.dash = token.find_first_not_of(static_cast<char>(hyphen)) == std::string_view::npos;
  const std::size_t accepted = filter.acceptsize(t);
  word.resize(accepted);
  return accepted > 0;
}

// The accepted words of one file's tokens, in token order, duplicates
// included.
inline std::vector<std::string> acceptwords(const std::vector<std::string>& txt) {
  tokenfilter filter;
  std::vector<std::string> dict;
  std::string word;
  for (const std::string& token : txt) {
    if (accepttoken(filter, token, word)) dict.push_back(word);
  }
  return dict;
}

#endif  // ORVANTIL_TESTS_ONETOKEN_H
