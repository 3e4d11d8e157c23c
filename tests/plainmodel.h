// The word rules written out as plainly as they can be, one loop a rule, to
// check the real pipeline against. Nothing here is tuned: it is meant to be
// obviously right, not fast.
#ifndef ORVANTIL_TESTS_PLAINMODEL_H
#define ORVANTIL_TESTS_PLAINMODEL_H

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct plainresult {
  std::int64_t found = 0;          // accepted words, duplicates included
  std::vector<std::string> words;  // what wordlist.txt holds, in order
};

// The word list made of the given files' bytes, merged in order.
inline plainresult plainwordlist(const std::vector<std::string>& files) {
  plainresult result;
  std::set<std::string> distinct;  // std::string orders bytes as unsigned
  for (std::string text : files) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

    std::vector<std::string> tokens;
    std::string token;
    for (char c : text) {
      const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
      if (!blank) {
        token += c;
      } else if (!token.empty()) {
        tokens.push_back(token);
        token.clear();
      }
    }
    if (!token.empty()) tokens.push_back(token);

    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i].back() == '-') {
        ++i;  // the second half of the broken word goes too
        continue;
      }
      std::string word;
      for (char c : tokens[i]) {
        const int b = static_cast<unsigned char>(c);
        if (b >= 'A' && b <= 'Z') {
          word += static_cast<char>(b + 32);
        } else if ((b >= 'a' && b <= 'z') || b == 0 || b >= 128) {
          word += c;
        } else {
          word += ' ';
        }
      }
      if (!word.empty() && word.back() == ' ') word.pop_back();
      if (word.size() < 4 || word.find(' ') != std::string::npos) continue;
      ++result.found;
      if (word[0] != '\0') distinct.insert(word);
    }
  }
  result.words.assign(distinct.begin(), distinct.end());
  return result;
}

// True when the file's bytes hold a token: a byte other than the six blanks,
// after a leading byte-order mark.
inline bool plainhastokens(std::string text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  for (char c : text) {
    if (!(c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')) return true;
  }
  return false;
}

// The words in byte order, bytes compared as unsigned values and a proper
// prefix first, as std::string compares them.
inline std::vector<std::string> plainsorted(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  return words;
}

#endif  // ORVANTIL_TESTS_PLAINMODEL_H
