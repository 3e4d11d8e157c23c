// The plain program that ORVANTIL's CPU time is held against in the
// benchmark (bench/run.sh): one thread, one std::unordered_set, one sort,
// the way such a tool is written in an afternoon. It judges tokens with the
// program's own rules (accepttoken, tests/onetoken.h), so its list is ORVANTIL's.
//
//   plainset FILE > list
//
// Reads FILE in blocks of 1 MiB, splits it at space, tab, LF, VT, FF and CR
// (a token cut by the end of a block is carried into the next), skips a
// UTF-8 byte-order mark at the very start, and writes the distinct words in
// byte order, one a line.

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "onetoken.h"
#include "trelk.h"

namespace {

bool isseparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

class collector {
 public:
  void take(std::string_view token) {
    if (!accepttoken(filter_, token, word_)) return;
    // The list's own rule: no empty word, none that begins with NUL or a space.
    if (word_.empty() || word_[0] == '\0' || word_[0] == ' ') return;
    words_.insert(word_);
  }

  std::vector<std::string> sorted() const {
    std::vector<std::string> list(words_.begin(), words_.end());
    std::sort(list.begin(), list.end());
    return list;
  }

 private:
  tokenfilter filter_;
  std::string word_;
  std::unordered_set<std::string> words_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: plainset FILE\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "plainset: cannot open %s\n", argv[1]);
    return 2;
  }

  collector words;
  std::vector<char> block(std::size_t{1} << 20);
  std::string carried;  // the start of a token the last block cut off
  bool first = true;
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), in);
    if (got == 0) break;
    std::string_view text(block.data(), got);
    if (first) {
      first = false;
      // A byte-order mark may be cut by the first block only in a file of
      // fewer than three bytes, which then has no mark to skip.
      if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    }
    std::size_t k = 0;
    while (k < text.size()) {
      if (isseparator(text[k])) {
        if (!carried.empty()) {
          words.take(carried);
          carried.clear();
        }
        ++k;
        continue;
      }
      const std::size_t start = k;
      while (k < text.size() && !isseparator(text[k])) ++k;
      if (k == text.size()) {
        carried.append(text.substr(start));
      } else if (!carried.empty()) {
        carried.append(text.substr(start, k - start));
        words.take(carried);
        carried.clear();
      } else {
        words.take(text.substr(start, k - start));
      }
    }
  }
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) {
    std::fprintf(stderr, "plainset: cannot read %s\n", argv[1]);
    return 2;
  }
  if (!carried.empty()) words.take(carried);

  for (const std::string& word : words.sorted()) {
    std::fwrite(word.data(), 1, word.size(), stdout);
    std::fputc('\n', stdout);
  }
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "plainset: cannot write the list\n");
    return 1;
  }
  return 0;
}
