// Words for the fixtures that are not about the word rules: words at every
// size the rules take, and at the program's own sizes the very words the
// test names, so that their lists and counts read as they are written.
#ifndef ORVANTIL_TESTS_FIXTUREWORDS_H
#define ORVANTIL_TESTS_FIXTUREWORDS_H

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "trelk.h"

// `stem` with its last byte repeated up to shortestword bytes: the stem
// itself where it is long enough. Stems that differ before their last byte
// keep their order and stay apart.
inline std::string wordof(std::string_view stem) {
  std::string word(stem);
  if (word.size() < shortestword) word.append(shortestword - word.size(), word.back());
  return word;
}

// The words of `stems`, as a list holds them.
inline std::vector<std::string> wordsof(std::initializer_list<std::string_view> stems) {
  std::vector<std::string> list;
  for (const std::string_view stem : stems) list.push_back(wordof(stem));
  return list;
}

// The words of `stems` as a book holds them, a space between each two.
inline std::string textof(std::initializer_list<std::string_view> stems) {
  std::string text;
  for (const std::string_view stem : stems) text += (text.empty() ? "" : " ") + wordof(stem);
  return text;
}

#endif  // ORVANTIL_TESTS_FIXTUREWORDS_H
