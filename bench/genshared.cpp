// Writes a word list whose words share long beginnings, the kind that makes
// a sort by comparisons read the same bytes again and again, or a control:
// with --control, as many words of the same lengths made of random letters,
// which share little. Words in random order, one a line.
//
//   genshared [--control] shared COUNT LENGTH SHARED SEED FILE
//       COUNT words of LENGTH bytes whose first SHARED bytes (letters) are
//       the same, and the rest any bytes a word keeps
//   genshared [--control] alike SHORTEST LONGEST SEED FILE
//       for each length from SHORTEST to LONGEST, the 17,576 words of that
//       length that are alike but for their last three bytes
//   genshared [--control] repeated LETTERS LONGEST SEED FILE
//       each of the first LETTERS letters repeated, 4 to LONGEST times
//   genshared [--control] begun COUNT SEED FILE
//       COUNT words of 6 to 14 bytes, all beginning with the same two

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

std::string letters(std::size_t n, std::mt19937_64& rng) {
  std::string s(n, 'a');
  for (char& c : s) c = static_cast<char>('a' + rng() % 26);
  return s;
}

// Bytes that a word keeps as they are: a to z and 128 and above.
std::string wordbytes(std::size_t n, std::mt19937_64& rng) {
  std::string s(n, 'a');
  for (char& c : s) {
    const auto b = static_cast<unsigned>(rng() % 154);
    c = static_cast<char>(b < 26 ? 'a' + b : 128 + (b - 26));
  }
  return s;
}

int usage() {
  std::fprintf(stderr,
               "usage: genshared [--control] shared COUNT LENGTH SHARED SEED FILE\n"
               "       genshared [--control] alike SHORTEST LONGEST SEED FILE\n"
               "       genshared [--control] repeated LETTERS LONGEST SEED FILE\n"
               "       genshared [--control] begun COUNT SEED FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool control = !args.empty() && args[0] == "--control";
  if (control) args.erase(args.begin());
  if (args.size() < 3) return usage();
  const std::string family = args[0];
  const std::vector<std::string> numbers(args.begin() + 1, args.end() - 2);
  std::mt19937_64 rng(std::strtoull(args[args.size() - 2].c_str(), nullptr, 10));
  const auto number = [&](std::size_t k) { return std::strtoull(numbers[k].c_str(), nullptr, 10); };
  std::vector<std::string> words;
  if (family == "shared" && numbers.size() == 3) {
    const std::size_t count = number(0), length = number(1), shared = number(2);
    if (shared > length) return usage();
    const std::string head = letters(shared, rng);
    for (std::size_t i = 0; i < count; ++i) words.push_back(head + wordbytes(length - shared, rng));
  } else if (family == "alike" && numbers.size() == 2) {
    const std::size_t shortest = number(0), longest = number(1);
    if (shortest < 4 || longest < shortest) return usage();
    const std::string base = letters(longest, rng);
    for (std::size_t length = shortest; length <= longest; ++length) {
      std::string word = base.substr(0, length);
      for (int v = 0; v < 26 * 26 * 26; ++v) {
        word[length - 3] = static_cast<char>('a' + v / 676);
        word[length - 2] = static_cast<char>('a' + v / 26 % 26);
        word[length - 1] = static_cast<char>('a' + v % 26);
        words.push_back(word);
      }
    }
  } else if (family == "repeated" && numbers.size() == 2) {
    const std::size_t count = number(0), longest = number(1);
    if (count < 1 || count > 26) return usage();
    for (std::size_t c = 0; c < count; ++c) {
      for (std::size_t length = 4; length <= longest; ++length) {
        words.emplace_back(length, static_cast<char>('a' + c));
      }
    }
  } else if (family == "begun" && numbers.size() == 1) {
    for (std::size_t i = 0; i < number(0); ++i) words.push_back("qu" + letters(4 + rng() % 9, rng));
  } else {
    return usage();
  }
  if (control) {
    for (std::string& word : words) word = letters(word.size(), rng);
  }
  std::shuffle(words.begin(), words.end(), rng);
  std::ofstream out(args.back(), std::ios::binary);
  for (const std::string& word : words) out << word << '\n';
  return out ? 0 : 1;
}
