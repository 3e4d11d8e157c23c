#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>

#include "trelk.h"

namespace {

// What changeword makes of each byte value, worked out once.
constexpr std::array<char, 256> makechangetable() {
  std::array<char, 256> table{};
  for (int b = 0; b < 256; ++b) {
    char c = ' ';
    if (b == 0 || b >= 128 || (b >= 'a' && b <= 'z')) {
      c = static_cast<char>(b);
    } else if (b >= 'A' && b <= 'Z') {
      c = static_cast<char>(b - 'A' + 'a');
    }
    table[static_cast<std::size_t>(b)] = c;
  }
  return table;
}
constexpr std::array<char, 256> changetable = makechangetable();

bool isseparator(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The reason the last file operation failed, as the system words it, or
// `fallback` when the system gave none.
std::string systemreason(const char* fallback) {
  if (errno == 0) return fallback;
  return std::generic_category().message(errno);
}

}  // namespace

void wordchanger::changeword(char* word, std::int64_t wordsize) const {
  for (std::int64_t i = 0; i < wordsize; ++i) {
    word[i] = changetable[static_cast<unsigned char>(word[i])];
  }
}

bool wordchanger::testword(const char* word, std::int64_t wordsize) const {
  const bool brokenword =
      wordsize > 0 && std::memchr(word, ' ', static_cast<std::size_t>(wordsize)) != nullptr;
  return brokenword;
}

std::int64_t readtokens(std::istream& in, const std::function<void(std::string_view)>& ontoken) {
  constexpr std::streamsize blocksize = 1 << 20;
  const auto block = std::make_unique<char[]>(blocksize);
  std::string pending;  // the start of a token that a block boundary cut
  std::int64_t count = 0;
  bool atstart = true;

  while (in) {
    in.read(block.get(), blocksize);
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    const char* p = block.get();
    const char* const end = p + got;
    if (atstart) {
      atstart = false;
      if (got >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    }
    while (p < end) {
      const char* start = p;
      if (pending.empty()) {
        while (start < end && isseparator(*start)) ++start;
        if (start == end) break;
      }
      const char* stop = std::find_if(start, end, isseparator);
      if (stop == end) {
        pending.append(start, stop);
        break;
      }
      if (pending.empty()) {
        ontoken(std::string_view(start, static_cast<std::size_t>(stop - start)));
      } else {
        pending.append(start, stop);
        ontoken(pending);
        pending.clear();
      }
      ++count;
      p = stop;
    }
  }
  if (!pending.empty()) {
    ontoken(pending);
    ++count;
  }
  return count;
}

bool tokenfilter::accept(std::string_view token, std::string& word) {
  if (dropnext_) {
    dropnext_ = false;
    return false;
  }
  if (!token.empty() && token.back() == '-') {
    dropnext_ = true;
    return false;
  }
  // Trimming only shortens, so a token under four bytes can never pass.
  if (token.size() < 4) return false;
  word.assign(token);
  w_.changeword(word.data(), static_cast<std::int64_t>(word.size()));
  if (word.back() == ' ') word.pop_back();
  return word.size() >= 4 && !w_.testword(word.data(), static_cast<std::int64_t>(word.size()));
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

bool wordset::insert(std::string_view word) {
  if (word.empty() || word.front() == '\0' || word.front() == ' ') return false;
  const bool wordexists = !words_.insert(std::string(word)).second;
  return !wordexists;
}

std::vector<std::string> wordset::take() {
  std::vector<std::string> words;
  words.reserve(words_.size());
  while (!words_.empty()) {
    words.push_back(std::move(words_.extract(words_.begin()).value()));
  }
  return words;
}

std::vector<std::string> eliminateduplicates(const std::vector<std::string>& dict) {
  wordset seen;
  std::vector<std::string> dicte;
  for (const std::string& word : dict) {
    if (seen.insert(word)) dicte.push_back(word);
  }
  return dicte;
}

std::vector<std::string> orderwords(std::vector<std::string> dicte) {
  // std::string compares through char_traits<char>, which compares bytes as
  // unsigned char: exactly the order wanted.
  std::sort(dicte.begin(), dicte.end());
  return dicte;
}

bool writelist(std::ostream& out, const std::vector<std::string>& dictsa) {
  for (const std::string& word : dictsa) {
    out.write(word.data(), static_cast<std::streamsize>(word.size()));
    out.write(listlineend.data(), static_cast<std::streamsize>(listlineend.size()));
  }
  return static_cast<bool>(out);
}

bool savelist(const std::filesystem::path& file, const std::vector<std::string>& dictsa,
              std::string* err) {
  constexpr const char* unwritable = "the file could not be written";
  std::filesystem::path temp = file;
  temp += ".tmp";
  std::error_code ec;
  // A temporary file left by a run that was stopped is stale. Removing it
  // first also means that a link standing at that name is never written
  // through. A folder there is not ours to remove; the open below fails.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(temp, ec))) {
    std::filesystem::remove(temp, ec);
  }

  bool written = false;
  {
    // A larger buffer than the default means far fewer writes for a big list.
    // It is declared first so that it outlives the stream that uses it.
    std::vector<char> buffer(1 << 20);
    std::ofstream out;
    out.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    errno = 0;
    out.open(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      *err = systemreason(unwritable);
      return false;
    }
    written = writelist(out, dictsa);
    if (written) {
      errno = 0;
      out.close();
      written = !out.fail();
    }
    if (!written) *err = systemreason(unwritable);
  }

  if (written) {
    std::filesystem::rename(temp, file, ec);
    if (!ec) return true;
    *err = ec.message();
  }
  std::filesystem::remove(temp, ec);
  return false;
}

readresult readwords(std::istream& in, wordcount& words, std::string* err) {
  tokenfilter filter;
  std::string word;
  errno = 0;
  const std::int64_t tokens = readtokens(in, [&](std::string_view token) {
    if (filter.accept(token, word)) {
      ++words.found;
      words.dicte.insert(word);
    }
  });
  if (in.bad()) {
    *err = systemreason("the file could not be read");
    return readresult::failed;
  }
  return tokens > 0 ? readresult::ok : readresult::missing;
}

readresult readwordfile(const std::filesystem::path& file, wordcount& words, std::string* err) {
  // The system would cut a name at a NUL byte and open some other file.
  if (file.native().find(std::filesystem::path::value_type()) != std::string::npos) {
    return readresult::missing;
  }
  // A folder opens on some systems and then fails to read: it is no text file.
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) return readresult::missing;
  std::ifstream in(file, std::ios::binary);
  if (!in) return readresult::missing;
  return readwords(in, words, err);
}

std::string readanswer(std::istream& in, std::ostream& out) {
  out.flush();
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// wordlist.txt is written as bytes, so its line end is chosen here: the one
// that Notepad and the phone apps of each platform expect.
#ifdef _WIN32
const std::string_view listlineend = "\r\n";
#else
const std::string_view listlineend = "\n";
#endif
