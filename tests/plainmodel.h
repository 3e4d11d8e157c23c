// The word rules written out as plainly as they can be, one loop a rule, to
// check the real pipeline against. Nothing here is tuned: it is meant to be
// obviously right, not fast. Only the two sizes of the rules, shortestword
// and longesttoken, come from the program's rules (trelk.h), so that a build
// with other sizes is checked as well.
#ifndef ORVANTIL_TESTS_PLAINMODEL_H
#define ORVANTIL_TESTS_PLAINMODEL_H

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "trelk.h"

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
      const bool dash = tokens[i].find_first_not_of('-') == std::string::npos;
      if (tokens[i].back() == '-' && !dash) {
        ++i;  // the second half of the broken word goes too
        continue;
      }
      if (tokens[i].size() > longesttoken) continue;  // no word is that long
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
      if (word.size() < shortestword || word.find(' ') != std::string::npos) continue;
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

// The UTF-8 of UTF-16 units, a character at a time: a high surrogate
// followed by a low one is one character, any other surrogate U+FFFD.
inline std::string plainutf8(const std::u16string& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t c = units[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool lowfollows =
        i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
    if (high && lowfollows) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 + c / 64);
      out += static_cast<char>(0x80 + c % 64);
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 + c / 4096);
      out += static_cast<char>(0x80 + c / 64 % 64);
      out += static_cast<char>(0x80 + c % 64);
    } else {
      out += static_cast<char>(0xF0 + c / 262144);
      out += static_cast<char>(0x80 + c / 4096 % 64);
      out += static_cast<char>(0x80 + c / 64 % 64);
      out += static_cast<char>(0x80 + c % 64);
    }
  }
  return out;
}

// The bytes of a file that holds `units` as UTF-16, with the mark of its
// byte order first: FF FE for little-endian, FE FF for big-endian.
inline std::string plainutf16file(const std::u16string& units, bool bigendian) {
  std::string bytes = bigendian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : units) {
    const char low = static_cast<char>(unit % 256);
    const char high = static_cast<char>(unit / 256);
    bytes += bigendian ? high : low;
    bytes += bigendian ? low : high;
  }
  return bytes;
}

// The text that a file's bytes stand for: after a UTF-16 mark, the UTF-8 of
// its units (a lone last byte is half a unit: U+FFFD); any other file's
// bytes as they are.
inline std::string plaintext(const std::string& bytes) {
  const bool little = bytes.compare(0, 2, "\xFF\xFE") == 0;
  const bool big = bytes.compare(0, 2, "\xFE\xFF") == 0;
  if (!little && !big) return bytes;
  std::u16string units;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(little ? first + 256 * second : 256 * first + second);
  }
  if (bytes.size() % 2 != 0) units += u'\xFFFD';
  return plainutf8(units);
}

// The words in byte order, bytes compared as unsigned values and a proper
// prefix first, as std::string compares them.
inline std::vector<std::string> plainsorted(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  return words;
}

#endif  // ORVANTIL_TESTS_PLAINMODEL_H
