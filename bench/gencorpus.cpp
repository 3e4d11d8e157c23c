// Writes a seeded, realistic-looking text corpus of a given size for the
// benchmarks: English and German words from word lists, German-style
// compounds, capitals, punctuation, numbers, quotes, words broken across lines
// with a hyphen, UTF-8 letters and dashes, LF and CR LF documents.
//
//   gencorpus [--book | --vocab | --compounds=N] BYTES SEED OUTPUT [WORDLIST...]
//
// The same seed and word lists give the same vocabulary whatever the size.
// Besides the common words, which follow a Zipf-like law, a steady share of
// tokens walks through the whole vocabulary in a fixed shuffled order, so
// every corpus from about 100 MiB up holds every word of the vocabulary: a
// 100 MiB and a 1 GiB corpus then have the same distinct words (about 1.4
// million) and differ only in length.
//
// With --book the text reads instead like one long book in one language
// (English only, unless word lists are given): no walk through the
// vocabulary and no compounds; the book's own vocabulary grows with its
// length as an author's does (about K * n^0.6 distinct words after n words),
// and its words are used with Zipf's law (the earlier a word first came,
// the more often it comes again). A 4 MB book then has some 600,000 tokens
// and a few tens of thousands of distinct words.
//
// With --vocab the text is the first kind with three times the compounds:
// a vocabulary-heavy corpus (some 3 million distinct words from 1 GiB on),
// where memory and lookups grow with the vocabulary rather than the size.
// With --compounds=N the first kind has N compounds (800,000 unless said;
// --vocab is 2,400,000): each adds about one distinct word, so a GiB's
// vocabulary can be set to measure memory that follows the list.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// xoshiro256**: small, fast and good enough for test text.
class rng {
 public:
  explicit rng(std::uint64_t seed) {
    for (std::uint64_t& s : s_) {
      seed += 0x9e3779b97f4a7c15u;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
      s = z ^ (z >> 31);
    }
  }
  std::uint64_t next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }
  // Uniform in [0, n).
  std::size_t below(std::size_t n) {
    return static_cast<std::size_t>((next() >> 11) % static_cast<std::uint64_t>(n));
  }
  // Uniform in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  bool chance(double p) { return unit() < p; }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t s_[4];
};

std::vector<std::string> readlines(const char* file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "gencorpus: cannot read %s\n", file);
    std::exit(2);
  }
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Short words that make up much of any running text (and that the word rules
// mostly reject, being under four bytes).
const char* const functionwords[] = {"the",
                                     "of",
                                     "and",
                                     "a",
                                     "to",
                                     "in",
                                     "is",
                                     "was",
                                     "that",
                                     "for",
                                     "it",
                                     "with",
                                     "as",
                                     "his",
                                     "on",
                                     "be",
                                     "at",
                                     "by",
                                     "I",
                                     "had",
                                     "not",
                                     "are",
                                     "but",
                                     "from",
                                     "or",
                                     "have",
                                     "an",
                                     "they",
                                     "which",
                                     "one",
                                     "you",
                                     "were",
                                     "her",
                                     "all",
                                     "she",
                                     "there",
                                     "would",
                                     "their",
                                     "we",
                                     "him",
                                     "been",
                                     "has",
                                     "when",
                                     "who",
                                     "will",
                                     "more",
                                     "no",
                                     "if",
                                     "out",
                                     "so",
                                     "der",
                                     "die",
                                     "und",
                                     "in",
                                     "den",
                                     "von",
                                     "zu",
                                     "das",
                                     "mit",
                                     "sich",
                                     "des",
                                     "auf",
                                     "f\xc3\xbcr",
                                     "ist",
                                     "im",
                                     "dem",
                                     "nicht",
                                     "ein",
                                     "eine",
                                     "als",
                                     "auch",
                                     "es",
                                     "an",
                                     "werden",
                                     "aus",
                                     "er",
                                     "hat",
                                     "dass",
                                     "sie",
                                     "nach",
                                     "\xc3\xbc"
                                     "ber",
                                     "wir",
                                     "noch",
                                     "wie",
                                     "einem",
                                     "\xe2\x80\x94",
                                     "&",
                                     "-",
                                     "--",
                                     "..."};

struct corpus {
  std::vector<std::string> vocabulary;  // dictionary words first, then compounds
  std::vector<std::uint32_t> sweep;     // a shuffled walk through the vocabulary
  std::size_t dictionarywords = 0;
};

corpus makecorpus(std::uint64_t seed, const std::vector<const char*>& lists, bool book,
                  std::size_t compounds) {
  rng r(seed);
  corpus c;
  std::vector<std::string> german;
  for (const char* list : lists) {
    std::vector<std::string> words = readlines(list);
    if (std::strstr(list, "german") != nullptr) german = words;
    c.vocabulary.insert(c.vocabulary.end(), words.begin(), words.end());
  }
  // Frequent ranks go to ordinary words, in a seeded shuffle.
  for (std::size_t i = c.vocabulary.size(); i > 1; --i) {
    std::swap(c.vocabulary[i - 1], c.vocabulary[r.below(i)]);
  }
  c.dictionarywords = c.vocabulary.size();
  if (book) return c;
  if (german.empty()) german = c.vocabulary;
  // Compounds as German makes them: a noun, then a word in lower case.
  for (std::size_t i = 0; i < compounds; ++i) {
    std::string first = german[r.below(german.size())];
    std::string second = german[r.below(german.size())];
    if (!second.empty() && second[0] >= 'A' && second[0] <= 'Z') second[0] += 'a' - 'A';
    c.vocabulary.push_back(first + second);
  }
  c.sweep.resize(c.vocabulary.size());
  for (std::uint32_t i = 0; i < c.sweep.size(); ++i) c.sweep[i] = i;
  for (std::size_t i = c.sweep.size(); i > 1; --i) std::swap(c.sweep[i - 1], c.sweep[r.below(i)]);
  return c;
}

class writer {
 public:
  explicit writer(std::FILE* f) : f_(f) { buf_.reserve(1 << 22); }
  ~writer() { flush(); }
  void put(const std::string& s) { buf_ += s; }
  void put(const char* s) { buf_ += s; }
  void put(char c) { buf_ += c; }
  std::uint64_t written() const { return total_ + buf_.size(); }
  void maybeflush() {
    if (buf_.size() >= (1u << 22) - 4096) flush();
  }
  void flush() {
    if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) {
      std::perror("gencorpus: write");
      std::exit(2);
    }
    total_ += buf_.size();
    buf_.clear();
  }

 private:
  std::FILE* f_;
  std::string buf_;
  std::uint64_t total_ = 0;
};

bool allletters(const std::string& w) {
  for (char ch : w) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (!((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'))) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool book = argc > 1 && std::strcmp(argv[1], "--book") == 0;
  const bool vocab = argc > 1 && std::strcmp(argv[1], "--vocab") == 0;
  std::size_t compounds = vocab ? 2400000 : 800000;
  if (argc > 1 && std::strncmp(argv[1], "--compounds=", 12) == 0) {
    compounds = static_cast<std::size_t>(std::strtoull(argv[1] + 12, nullptr, 10));
    --argc;
    ++argv;
  }
  if (book || vocab) {
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::fprintf(
        stderr,
        "usage: gencorpus [--book | --vocab | --compounds=N] BYTES SEED OUTPUT [WORDLIST...]\n");
    return 2;
  }
  const std::uint64_t target = std::strtoull(argv[1], nullptr, 10);
  const std::uint64_t seed = std::strtoull(argv[2], nullptr, 10);
  std::vector<const char*> lists;
  for (int i = 4; i < argc; ++i) lists.push_back(argv[i]);
  if (lists.empty() && book) lists = {"/usr/share/dict/american-english-huge"};
  if (lists.empty()) {
    lists = {"/usr/share/dict/american-english-huge", "/usr/share/dict/ngerman"};
  }
  const corpus c = makecorpus(seed, lists, book, compounds);

  std::FILE* f = std::fopen(argv[3], "wb");
  if (f == nullptr) {
    std::perror(argv[3]);
    return 2;
  }
  rng r(seed ^ 0x5eed);
  const double logv = std::log(static_cast<double>(c.dictionarywords) + 1.0);
  const std::size_t nfunction = sizeof functionwords / sizeof functionwords[0];
  std::size_t sweepat = 0;
  // A book's words so far, in the order they first came, and how many
  // content words it has used.
  std::vector<std::uint32_t> bookwords;
  double contentwords = 0;
  {
    writer out(f);
    std::string eol = "\n";
    std::uint64_t nextdocument = 0;
    std::size_t column = 0, linesinparagraph = 0;
    bool sentencestart = true, dropsnext = false;
    std::string token;
    while (out.written() < target) {
      if (book) {
        // One book, one kind of line end.
        if (nextdocument == 0) eol = r.chance(0.3) ? "\r\n" : "\n";
        nextdocument = target;
      } else if (out.written() >= nextdocument) {
        // Each document has its own line ends, as texts gathered from many
        // sources do.
        eol = r.chance(0.3) ? "\r\n" : "\n";
        nextdocument = out.written() + 65536 + r.below(1 << 19);
      }
      // Pick the word.
      const double what = r.unit();
      // A walk's word that the rules will drop is walked to again, so that
      // every word of the vocabulary does make it into the list.
      std::size_t walkback = c.sweep.size();
      if (what < (book ? 0.48 : 0.36)) {
        // A book's are the English ones, the first fifty.
        token = functionwords[r.below(book ? 50 : nfunction)];
      } else if (book) {
        if (what < 0.49) {
          token = std::to_string(r.below(r.chance(0.5) ? 100 : 3000));
        } else {
          // Heaps' law, V = 15 n^0.6: a new word with probability dV/dn.
          contentwords += 1;
          if (bookwords.empty() || r.chance(9.0 * std::pow(contentwords, -0.4))) {
            // Of two unused dictionary words the shorter, as common words
            // are short.
            const std::size_t a = r.below(c.dictionarywords), b = r.below(c.dictionarywords);
            bookwords.push_back(static_cast<std::uint32_t>(
                c.vocabulary[a].size() <= c.vocabulary[b].size() ? a : b));
            token = c.vocabulary[bookwords.back()];
          } else {
            const double logseen = std::log(static_cast<double>(bookwords.size()) + 1.0);
            auto rank = static_cast<std::size_t>(std::exp(r.unit() * logseen)) - 1;
            token = c.vocabulary[bookwords[std::min(rank, bookwords.size() - 1)]];
          }
        }
      } else if (what < 0.56) {
        token = c.vocabulary[c.sweep[sweepat]];
        walkback = sweepat;
        sweepat = (sweepat + 1) % c.sweep.size();
      } else if (what < 0.575) {
        token = std::to_string(r.below(r.chance(0.5) ? 100 : 3000));
        if (r.chance(0.1)) token += "," + std::to_string(r.below(1000));
      } else {
        auto rank = static_cast<std::size_t>(std::exp(r.unit() * logv)) - 1;
        token = c.vocabulary[std::min(rank, c.dictionarywords - 1)];
      }
      // Dress it as running text does.
      if (r.chance(0.003)) {
        for (char& ch : token) {
          if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        }
      } else if (sentencestart && !token.empty() && token[0] >= 'a' && token[0] <= 'z') {
        token[0] = static_cast<char>(token[0] - 'a' + 'A');
      }
      sentencestart = false;
      bool lost = dropsnext;  // the word after the first half of a broken word goes
      const double mark = r.unit();
      if (mark < 0.07) {
        token += mark < 0.055 ? "." : mark < 0.065 ? "?" : "!";
        sentencestart = true;
      } else if (mark < 0.14) {
        token += ',';
      } else if (mark < 0.15) {
        token += mark < 0.145 ? ";" : ":";
      } else if (mark < 0.16) {
        token = "\"" + token + "\"";
        lost = true;
      } else if (mark < 0.163) {
        token = "(" + token + ")";
        lost = true;
      } else if (mark < 0.166 && what < 0.36) {
        // German quotes, whose bytes the rules keep as letters: only around
        // the few short words, so that they add no words with the corpus's
        // length.
        token = "\xe2\x80\x9e" + token + "\xe2\x80\x9c";
      }
      // Lay it out in lines of about 72 columns.
      if (column > 0 && column + 1 + token.size() > 72) {
        if (token.size() >= 8 && allletters(token) && r.chance(0.1)) {
          const std::size_t cut = 3 + r.below(token.size() - 5);
          out.put(' ');
          out.put(token.substr(0, cut));
          out.put('-');
          token.erase(0, cut);
          lost = true;
        }
        out.put(eol);
        column = 0;
        if (++linesinparagraph >= 4 + r.below(12)) {
          out.put(eol);
          linesinparagraph = 0;
          if (r.chance(0.3)) out.put('\t');
        }
      } else if (column > 0) {
        out.put(' ');
        ++column;
      }
      out.put(token);
      column += token.size();
      // A spaced dash ("-", "--") is punctuation and takes nothing with it.
      dropsnext = !token.empty() && token.back() == '-' &&
                  token.find_first_not_of('-') != std::string::npos;
      if (lost && walkback < c.sweep.size()) sweepat = walkback;
      out.maybeflush();
    }
    out.put(eol);
  }
  if (std::fclose(f) != 0) {
    std::perror(argv[3]);
    return 2;
  }
  return 0;
}
