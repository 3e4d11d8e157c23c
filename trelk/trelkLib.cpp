// The word rules: cleaning a token and accepting it. The scanner calls
// tokenfilter::acceptsize for every token of a file; what each byte is, and
// how it is cleaned, comes from the byte tables (bytetables.h), which the
// scanner's splitting is made from too. wordset::takes adds the list's own
// rule: no word that is empty or begins with NUL or a space.

#include <cstring>

#include "bytetables.h"
#include "trelk.h"

void wordchanger::changeword(char* word, std::int64_t wordsize) const {
  for (std::int64_t i = 0; i < wordsize; ++i) {
    word[i] = static_cast<char>(changetable[static_cast<unsigned char>(word[i])]);
  }
}

bool wordchanger::testword(const char* word, std::int64_t wordsize) const {
  const bool brokenword =
      wordsize > 0 && std::memchr(word, ' ', static_cast<std::size_t>(wordsize)) != nullptr;
  return brokenword;
}

std::size_t tokenfilter::acceptsize(std::size_t size, unsigned char last, bool brokeninside,
                                    bool dash) {
  if (dropnext_) {
    dropnext_ = false;
    return 0;
  }
  if (last == '-' && !dash) {
    dropnext_ = true;
    return 0;
  }
  if (size > longesttoken) return 0;
  return wordsize(size, changetable[last] == ' ', brokeninside);
}

bool tokenfilter::accept(std::string_view token, std::string& word) {
  if (token.empty()) return false;
  word.assign(token);
  const wordchanger w;
  const auto size = static_cast<std::int64_t>(word.size());
  w.changeword(word.data(), size);
  const auto* bytes = reinterpret_cast<const unsigned char*>(token.data());
  const std::size_t accepted =
      acceptsize(token.size(), bytes[token.size() - 1], w.testword(word.data(), size - 1),
                 hyphensalone(bytes, token.size()));
  word.resize(accepted);
  return accepted > 0;
}

std::vector<std::string> acceptwords(const std::vector<std::string>& txt) {
  tokenfilter filter;
  std::vector<std::string> dict;
  std::string word;
  for (const std::string& token : txt) {
    if (filter.accept(token, word)) dict.push_back(word);
  }
  return dict;
}
