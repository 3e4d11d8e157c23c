#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "trelk.h"

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#endif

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

// From this size on, a file is read in two parts at once. Small enough that
// the tests' files cross it.
constexpr std::uintmax_t splitbytes = std::uintmax_t{2} << 20;

// How the one-pass reader sees each byte value: part of a word (a letter, NUL
// or a byte of 128 and above), a byte that cleaning turns into a space, or a
// separator between tokens.
enum : unsigned char { wordbyte = 0, spacebyte = 1, separatorbyte = 2 };
constexpr std::array<unsigned char, 256> makekindtable() {
  std::array<unsigned char, 256> table{};
  for (int b = 0; b < 256; ++b) {
    unsigned char kind = changetable[static_cast<std::size_t>(b)] == ' ' ? spacebyte : wordbyte;
    if (b == ' ' || (b >= '\t' && b <= '\r')) kind = separatorbyte;
    table[static_cast<std::size_t>(b)] = kind;
  }
  return table;
}
constexpr std::array<unsigned char, 256> kindtable = makekindtable();

// A to Z lowered, every other byte as it is: cleaning without the spaces,
// which the reader counts instead of writing.
constexpr std::array<unsigned char, 256> makelowertable() {
  std::array<unsigned char, 256> table{};
  for (int b = 0; b < 256; ++b) {
    table[static_cast<std::size_t>(b)] =
        static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
  }
  return table;
}
[[maybe_unused]] constexpr std::array<unsigned char, 256> lowertable = makelowertable();

bool isseparator(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void prefetch(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
std::uint64_t load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The last up to eight bytes of a word as one number, read without a byte
// past its end and without a call: two overlapping loads where a word is
// shorter than eight bytes. The length, mixed in apart, tells the overlaps
// apart.
std::uint64_t tail64(const char* p, std::size_t n) {
  if (n >= 8) return load64(p + n - 8);
  if (n >= 4) return load32(p) | load32(p + n - 4) << 32;
  if (n == 0) return 0;
  return static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) |
         static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
         static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
}

// Equal bytes, for the short words that make up most of a text, without a
// call to memcmp.
bool samebytes(const char* a, const char* b, std::size_t n) {
  if (n <= 8) return tail64(a, n) == tail64(b, n);
  if (n <= 16) return load64(a) == load64(b) && load64(a + n - 8) == load64(b + n - 8);
  return std::memcmp(a, b, n) == 0;
}

std::uint64_t mixword(std::uint64_t h, std::uint64_t bytes) {
  h = (h ^ bytes) * 0x9e3779b97f4a7c15u;
  return h ^ (h >> 29);
}

// A 64-bit hash of the word's bytes, eight at a time; the final mix spreads
// every input bit over both the table index (low bits) and the tag (high).
std::uint64_t hashword(std::string_view word) {
  const char* p = word.data();
  const std::size_t size = word.size();
  std::uint64_t h = 0x243f6a8885a308d3u ^ (static_cast<std::uint64_t>(size) * 0xff51afd7ed558ccdu);
  std::size_t n = size;
  for (; n > 8; n -= 8, p += 8) h = mixword(h, load64(p));
  h = mixword(h, tail64(p, n));
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53u;
  h ^= h >> 33;
  return h;
}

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

// Where a word lies: its chunk in the high bits, its offset in the chunk in
// the low ones. Place 0 is never used, so a slot of 0 is free.
constexpr int offsetbits = 20;
constexpr std::size_t chunksize = std::size_t{1} << offsetbits;
constexpr int placebits = 40;
constexpr std::uint64_t placemask = (std::uint64_t{1} << placebits) - 1;
constexpr std::size_t firstslots = 1 << 15;

wordset::wordset() : slots_(firstslots) {}
wordset::wordset(wordset&&) noexcept = default;
wordset& wordset::operator=(wordset&&) noexcept = default;
wordset::~wordset() = default;

std::string_view wordset::stored(std::uint64_t place) const {
  const char* p =
      chunks_[static_cast<std::size_t>(place >> offsetbits)].get() + (place & (chunksize - 1));
  std::uint64_t length = static_cast<unsigned char>(*p++);
  if (length == 255) {
    std::memcpy(&length, p, sizeof length);
    p += sizeof length;
  }
  return std::string_view(p, static_cast<std::size_t>(length));
}

std::uint64_t wordset::store(std::string_view word) {
  // A record is the length (one byte, or 255 and eight bytes) and the bytes.
  const std::size_t header = word.size() < 255 ? 1 : 1 + sizeof(std::uint64_t);
  const std::size_t need = header + word.size();
  if (chunks_.empty() || chunkused_.back() + need > chunksize) {
    // A word too long for a chunk gets one of its own.
    // Place 0 stays unused: it would read as a free slot.
    const std::size_t unused = chunks_.empty() ? 1 : 0;
    chunks_.push_back(std::unique_ptr<char[]>(new char[std::max(chunksize, unused + need)]));
    chunkused_.push_back(unused);
  }
  char* p = chunks_.back().get() + chunkused_.back();
  const std::uint64_t place =
      (static_cast<std::uint64_t>(chunks_.size() - 1) << offsetbits) | chunkused_.back();
  if (header == 1) {
    *p++ = static_cast<char>(word.size());
  } else {
    *p++ = static_cast<char>(255);
    const std::uint64_t length = word.size();
    std::memcpy(p, &length, sizeof length);
    p += sizeof length;
  }
  std::memcpy(p, word.data(), word.size());
  chunkused_.back() += need;
  return place;
}

void wordset::grow() {
  // Small tables grow fourfold, which halves their rehashing; big ones only
  // double, which keeps memory close to what the words need.
  std::vector<std::uint64_t>(slots_.size() * (slots_.size() < (1u << 20) ? 4 : 2)).swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  // Every stored word has its slot, so the chunks, read in order, give all
  // slots again at the cost of a sequential walk instead of a random one.
  constexpr std::size_t group = 16;
  std::uint64_t hashes[group], places[group];
  std::size_t n = 0;
  const auto place = [&] {
    for (std::size_t k = 0; k < n; ++k) {
      std::size_t i = static_cast<std::size_t>(hashes[k]) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = (hashes[k] >> placebits << placebits) | places[k];
    }
    n = 0;
  };
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    for (std::size_t at = c == 0 ? 1 : 0; at < chunkused_[c];) {
      places[n] = (static_cast<std::uint64_t>(c) << offsetbits) | at;
      const std::string_view word = stored(places[n]);
      hashes[n] = hashword(word);
      prefetch(&slots_[static_cast<std::size_t>(hashes[n]) & mask]);
      if (++n == group) place();
      at = static_cast<std::size_t>(word.data() + word.size() - chunks_[c].get());
    }
  }
  place();
}

bool wordset::insert(std::string_view word, std::uint64_t hash) {
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t tag = hash >> placebits << placebits;
  std::size_t i = static_cast<std::size_t>(hash) & mask;
  for (;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0) break;
    if ((slot & ~placemask) == tag) {
      const std::string_view known = stored(slot & placemask);
      if (known.size() == word.size() && samebytes(known.data(), word.data(), word.size())) {
        return false;
      }
    }
  }
  slots_[i] = tag | store(word);
  ++size_;
  // Linear probing stays short below this load.
  if (static_cast<std::size_t>(size_) * 4 > slots_.size() * 3) grow();
  return true;
}

bool wordset::insert(std::string_view word) {
  if (word.empty() || word.front() == '\0' || word.front() == ' ') return false;
  return insert(word, hashword(word));
}

void wordset::insertmany(const std::string_view* words, std::size_t count) {
  // A big vocabulary misses the cache on nearly every rare word. Hashing a
  // group first and touching its slots early lets those misses overlap
  // instead of each stalling in turn.
  constexpr std::size_t group = 64;
  std::uint64_t hashes[group];
  std::string_view taken[group];
  for (std::size_t start = 0; start < count; start += group) {
    const std::size_t n = std::min(group, count - start);
    const std::size_t mask = slots_.size() - 1;
    std::size_t ntaken = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const std::string_view word = words[start + k];
      if (word.empty() || word.front() == '\0' || word.front() == ' ') continue;
      const std::uint64_t hash = hashword(word);
      prefetch(&slots_[static_cast<std::size_t>(hash) & mask]);
      hashes[ntaken] = hash;
      taken[ntaken++] = word;
    }
    for (std::size_t k = 0; k < ntaken; ++k) {
      const std::uint64_t slot = slots_[static_cast<std::size_t>(hashes[k]) & mask];
      if (slot != 0) {
        prefetch(chunks_[static_cast<std::size_t>((slot & placemask) >> offsetbits)].get() +
                 (slot & (chunksize - 1)));
      }
    }
    for (std::size_t k = 0; k < ntaken; ++k) insert(taken[k], hashes[k]);
  }
}

void wordset::merge(wordset&& other) {
  constexpr std::size_t batchsize = 256;
  std::string_view batch[batchsize];
  std::size_t n = 0;
  for (std::size_t c = 0; c < other.chunks_.size(); ++c) {
    for (std::size_t at = c == 0 ? 1 : 0; at < other.chunkused_[c];) {
      batch[n] = other.stored((static_cast<std::uint64_t>(c) << offsetbits) | at);
      at = static_cast<std::size_t>(batch[n].data() + batch[n].size() - other.chunks_[c].get());
      if (++n == batchsize) {
        insertmany(batch, n);
        n = 0;
      }
    }
  }
  insertmany(batch, n);
  other = wordset();
}

std::vector<std::string> wordset::take() {
  std::vector<std::string> words;
  words.reserve(static_cast<std::size_t>(size_));
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    for (std::size_t at = c == 0 ? 1 : 0; at < chunkused_[c];) {
      const std::string_view word = stored((static_cast<std::uint64_t>(c) << offsetbits) | at);
      words.emplace_back(word);
      at = static_cast<std::size_t>(word.data() + word.size() - chunks_[c].get());
    }
  }
  *this = wordset();
  return words;
}

namespace {

// A word's place in the set with its first eight bytes as a number that
// orders as the bytes do (missing bytes count as 0): most words are told
// apart by that number alone, without a look at their bytes.
struct keyedword {
  std::uint64_t key;
  std::uint64_t place;
};

// Spreads words that agree in their first `byte` key bytes into one bucket
// per value of the next byte, in order; bucket d is [start[d], start[d + 1]).
void spreadbybyte(keyedword* words, keyedword* scratch, std::size_t n, int byte,
                  std::size_t (&start)[257]) {
  const auto digit = [byte](const keyedword& w) {
    return static_cast<std::size_t>(w.key >> (56 - 8 * byte) & 0xff);
  };
  std::fill(start, start + 257, std::size_t{0});
  for (std::size_t k = 0; k < n; ++k) ++start[digit(words[k]) + 1];
  for (std::size_t d = 1; d <= 256; ++d) start[d] += start[d - 1];
  for (std::size_t d = 0; d < 256; ++d) {
    // One bucket holds them all: nothing to move at this byte.
    if (start[d + 1] - start[d] == n) return;
  }
  std::size_t at[256];
  std::copy(start, start + 256, at);
  for (std::size_t k = 0; k < n; ++k) scratch[at[digit(words[k])]++] = words[k];
  std::copy(scratch, scratch + n, words);
}

// Sorts words that agree in their first `byte` key bytes: a radix sort on
// the next byte, one bucket per value, until the groups are small or the
// key runs out, when comparisons of the whole words take over.
template <class Less>
void radixsort(keyedword* words, keyedword* scratch, std::size_t n, int byte, const Less& less) {
  if (n < 64 || byte == 8) {
    std::sort(words, words + n, less);
    return;
  }
  std::size_t start[257];
  spreadbybyte(words, scratch, n, byte, start);
  for (std::size_t d = 0; d < 256; ++d) {
    const std::size_t size = start[d + 1] - start[d];
    if (size > 1) radixsort(words + start[d], scratch + start[d], size, byte + 1, less);
  }
}

// From this many words on, sorting is shared with a second thread: after
// the spread by the first byte, the buckets that hold the first half of the
// words are sorted on a thread of their own. Small enough that the tests'
// sets cross it.
constexpr std::size_t parallelsortwords = std::size_t{1} << 15;

template <class Less>
void sortwords(keyedword* words, keyedword* scratch, std::size_t n, const Less& less) {
  if (n < parallelsortwords) return radixsort(words, scratch, n, 0, less);
  std::size_t start[257];
  spreadbybyte(words, scratch, n, 0, start);
  std::size_t middle = 0;
  while (middle < 256 && start[middle + 1] <= n / 2) ++middle;
  const auto sortbuckets = [&](std::size_t from, std::size_t to) {
    for (std::size_t d = from; d < to; ++d) {
      const std::size_t size = start[d + 1] - start[d];
      if (size > 1) radixsort(words + start[d], scratch + start[d], size, 1, less);
    }
  };
  std::thread helper;
  try {
    helper = std::thread(sortbuckets, std::size_t{0}, middle);
  } catch (const std::system_error&) {
    return sortbuckets(0, 256);  // no thread to be had: all of it here
  }
  sortbuckets(middle, 256);
  helper.join();
}

}  // namespace

sortedwords wordset::takeordered() {
  slots_ = std::vector<std::uint64_t>();
  std::vector<keyedword> keys;
  keys.reserve(static_cast<std::size_t>(size_));
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    for (std::size_t at = c == 0 ? 1 : 0; at < chunkused_[c];) {
      const std::uint64_t place = (static_cast<std::uint64_t>(c) << offsetbits) | at;
      const std::string_view word = stored(place);
      std::uint64_t key = 0;
      for (std::size_t k = 0; k < 8; ++k) {
        key = key << 8 | (k < word.size() ? static_cast<unsigned char>(word[k]) : 0u);
      }
      keys.push_back({key, place});
      at = static_cast<std::size_t>(word.data() + word.size() - chunks_[c].get());
    }
  }
  {
    std::vector<keyedword> scratch(keys.size());
    sortwords(keys.data(), scratch.data(), keys.size(),
              [this](const keyedword& a, const keyedword& b) {
                if (a.key != b.key) return a.key < b.key;
                // std::string_view compares bytes as unsigned char, a prefix first.
                return stored(a.place) < stored(b.place);
              });
  }
  sortedwords sorted;
  sorted.words_.reserve(keys.size());
  for (const keyedword& k : keys) sorted.words_.push_back(stored(k.place));
  keys = std::vector<keyedword>();
  sorted.storage_ = std::move(chunks_);
  *this = wordset();
  return sorted;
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

bool writesorted(std::ostream& out, const sortedwords& dictsa) {
  // Whole buffers of lines, rather than two small writes a word.
  std::string buffer;
  buffer.reserve(1 << 20);
  for (const std::string_view word : dictsa.words()) {
    if (buffer.size() + word.size() + listlineend.size() > (1 << 20)) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
    if (word.size() + listlineend.size() > (1 << 20)) {
      out.write(word.data(), static_cast<std::streamsize>(word.size()));
      out.write(listlineend.data(), static_cast<std::streamsize>(listlineend.size()));
      continue;
    }
    buffer += word;
    buffer += listlineend;
  }
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  return static_cast<bool>(out);
}

namespace {

bool savelistwith(const std::filesystem::path& file,
                  const std::function<bool(std::ostream&)>& write, std::string* err) {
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
    try {
      written = write(out);
    } catch (...) {
      // Memory can run out while the list is written out; the dialogue says
      // so, and no half-written temporary file may stay behind.
      out.close();
      std::filesystem::remove(temp, ec);
      throw;
    }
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

}  // namespace

bool savelist(const std::filesystem::path& file, const std::vector<std::string>& dictsa,
              std::string* err) {
  return savelistwith(
      file, [&](std::ostream& out) { return writelist(out, dictsa); }, err);
}

bool savesorted(const std::filesystem::path& file, const sortedwords& dictsa, std::string* err) {
  return savelistwith(
      file, [&](std::ostream& out) { return writesorted(out, dictsa); }, err);
}

namespace {

// Shows how far the reading of a big file has come, on standard error and
// only when that is a terminal, rewriting one line in place.
class progressline {
 public:
  explicit progressline(std::uintmax_t total)
      : total_(total), on_(total > (std::uintmax_t{64} << 20) && stderristerminal()) {}
  ~progressline() {
    // Clears the line so that the next screen starts clean.
    if (shown_) std::fputs("\r                              \r", stderr);
  }
  void update(std::uintmax_t done) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::fprintf(stderr, "\r%3d%% read, %4.0f MB/s ", static_cast<int>(done * 100 / total_),
                 seconds > 0 ? static_cast<double>(done) / 1e6 / seconds : 0.0);
    std::fflush(stderr);
    shown_ = true;
  }

 private:
  std::uintmax_t total_;
  bool on_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  // The first block shows at once, however fast the rest goes.
  std::chrono::steady_clock::time_point last_ = start_ - std::chrono::seconds(1);
};

// True when a byte before the last of the token is one that cleaning turns
// into a space: the word is broken (a trailing one is only trimmed).
bool brokeninside(const unsigned char* start, std::size_t size) {
  for (std::size_t k = 0; k + 1 < size; ++k) {
    if (kindtable[start[k]] == spacebyte) return true;
  }
  return false;
}

#if defined(__SSE2__) && defined(__GNUC__)
// Sixteen bytes at a time. In each 64 bytes at `p`, lowers A to Z in place
// and sets bit k of `separators` where byte k is a separator and of `spaces`
// where cleaning would turn it into a space.
void classify64(unsigned char* p, std::uint64_t& separators, std::uint64_t& spaces) {
  separators = 0;
  spaces = 0;
  const auto within = [](__m128i v, char low, char count) {
    // v - low, as unsigned bytes, at most count - 1.
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(static_cast<char>(count - 1))), t);
  };
  for (int i = 0; i < 4; ++i) {
    auto* at = reinterpret_cast<__m128i*>(p + 16 * i);
    __m128i v = _mm_loadu_si128(at);
    const __m128i separator =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), within(v, '\t', 5));
    const __m128i upper = within(v, 'A', 26);
    const __m128i kept =
        _mm_or_si128(_mm_or_si128(upper, within(v, 'a', 26)),
                     _mm_or_si128(_mm_cmplt_epi8(v, _mm_setzero_si128()),  // 128 and above
                                  _mm_cmpeq_epi8(v, _mm_setzero_si128())));
    const __m128i space = _mm_andnot_si128(_mm_or_si128(kept, separator), _mm_set1_epi8(-1));
    v = _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
    _mm_storeu_si128(at, v);
    separators |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(separator)))
                  << (16 * i);
    spaces |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(space)))
              << (16 * i);
  }
}

constexpr std::size_t blockpadding = 64;

// Finds the tokens of [p, end), lowering them in place, and hands each to
// `ontoken(start, size, broken)`. Returns the start of a token that runs up
// to `end` (it may go on in the next block), or `end`. The 64 bytes after
// `end` must be separators: whole groups of 64 are read.
template <class Ontoken>
unsigned char* splitblock(unsigned char* p, unsigned char* const end, Ontoken&& ontoken) {
  unsigned char* start = nullptr;  // of a token that goes on past a group
  for (unsigned char* q = p; q < end; q += 64) {
    std::uint64_t separators, spaces;
    classify64(q, separators, spaces);
    unsigned pos = 0;
    if (start != nullptr) {
      if (separators == 0) continue;
      pos = static_cast<unsigned>(__builtin_ctzll(separators));
      if (q + pos >= end) return start;
      const auto size = static_cast<std::size_t>(q + pos - start);
      ontoken(start, size, brokeninside(start, size));
      start = nullptr;
    }
    for (;;) {
      const std::uint64_t words = ~separators & (~std::uint64_t{0} << pos);
      if (words == 0) break;
      const auto first = static_cast<unsigned>(__builtin_ctzll(words));
      const std::uint64_t after = separators & (~std::uint64_t{0} << first);
      if (after == 0) {
        start = q + first;
        break;
      }
      const auto stop = static_cast<unsigned>(__builtin_ctzll(after));
      if (q + stop >= end) return q + first;
      // The bytes from `first` up to, not including, the token's last one.
      const std::uint64_t inside =
          ((std::uint64_t{1} << (stop - 1)) - 1) & (~std::uint64_t{0} << first);
      ontoken(q + first, stop - first, (spaces & inside) != 0);
      pos = stop;
    }
  }
  return start != nullptr ? start : end;
}
#else
constexpr std::size_t blockpadding = 1;

// Finds the tokens of [p, end), lowering them in place, and hands each to
// `ontoken(start, size, broken)`. Returns the start of a token that runs up
// to `end` (it may go on in the next block), or `end`. The byte after `end`
// must be a separator.
template <class Ontoken>
unsigned char* splitblock(unsigned char* p, unsigned char* const end, Ontoken&& ontoken) {
  for (;;) {
    while (p < end && kindtable[*p] == separatorbyte) ++p;
    if (p == end) return end;
    unsigned char* const start = p;
    std::size_t spaces = 0;
    for (;;) {
      const unsigned char b = *p;
      const unsigned char kind = kindtable[b];
      if (kind == separatorbyte) break;
      spaces += kind;
      *p++ = lowertable[b];
    }
    if (p == end) return start;
    const auto size = static_cast<std::size_t>(p - start);
    ontoken(start, size, spaces > (kindtable[p[-1]] == spacebyte ? 1u : 0u));
  }
}
#endif

// Passes at most `limit` bytes of `in` through acceptance into `words` and
// returns the number of tokens. A byte-order mark is skipped only when
// `atstart`. After each block, `onblock` gets the number of bytes read.
std::int64_t scanstream(std::istream& in, std::uintmax_t limit, bool atstart, wordcount& words,
                        const std::function<void(std::size_t)>& onblock) {
  constexpr std::size_t blocksize = std::size_t{1} << 20;
  // Separators after the data end the token search; a token that runs into
  // them may go on in the next block, so its bytes move to the front and the
  // next block is read after them.
  std::size_t capacity = blocksize;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[capacity + blockpadding]);
  std::size_t carried = 0;
  bool dropnext = false;
  std::int64_t tokens = 0;
  constexpr std::size_t batchsize = 256;
  std::string_view batch[batchsize];
  std::size_t inbatch = 0;

  // The rules of tokenfilter::accept, on a token already lowered in place;
  // `broken` tells whether a byte before its last is one that cleaning turns
  // into a space.
  const auto taketoken = [&](const unsigned char* start, std::size_t size, bool broken) {
    ++tokens;
    if (dropnext) {
      dropnext = false;
      return;
    }
    const unsigned char last = start[size - 1];
    if (last == '-') {
      dropnext = true;
      return;
    }
    if (kindtable[last] == spacebyte) --size;
    if (broken || size < 4) return;
    ++words.found;
    batch[inbatch++] = std::string_view(reinterpret_cast<const char*>(start), size);
    if (inbatch == batchsize) {
      words.dicte.insertmany(batch, inbatch);
      inbatch = 0;
    }
  };

  while (limit > 0) {
    if (carried > capacity / 2) {
      // A token as long as half the buffer: make room for more of it.
      std::unique_ptr<unsigned char[]> bigger(new unsigned char[2 * capacity + blockpadding]);
      std::memcpy(bigger.get(), buffer.get(), carried);
      buffer = std::move(bigger);
      capacity *= 2;
    }
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uintmax_t>(capacity - carried, limit));
    in.read(reinterpret_cast<char*>(buffer.get() + carried), static_cast<std::streamsize>(want));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    limit -= got;
    onblock(got);
    unsigned char* p = buffer.get();
    unsigned char* const end = p + carried + got;
    std::memset(end, ' ', blockpadding);
    if (atstart) {
      atstart = false;
      if (got >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    }
    const unsigned char* const rest = splitblock(p, end, taketoken);
    carried = static_cast<std::size_t>(end - rest);
    // The batch views this block, whose tail is about to move.
    words.dicte.insertmany(batch, inbatch);
    inbatch = 0;
    if (carried > 0) std::memmove(buffer.get(), rest, carried);
  }
  if (carried > 0) {
    taketoken(buffer.get(), carried, brokeninside(buffer.get(), carried));
    words.dicte.insertmany(batch, inbatch);
  }
  return tokens;
}

// The reader behind readwords; `total` is the input's size when known (0
// otherwise), for the progress line.
readresult readwordstream(std::istream& in, wordcount& words, std::string* err,
                          std::uintmax_t total) {
  progressline progress(total);
  std::uintmax_t done = 0;
  errno = 0;
  const std::int64_t tokens = scanstream(in, UINTMAX_MAX, true, words, [&](std::size_t got) {
    done += got;
    progress.update(done);
  });
  if (in.bad()) {
    *err = systemreason("the file could not be read");
    return readresult::failed;
  }
  return tokens > 0 ? readresult::ok : readresult::missing;
}

// Where a file of `size` bytes may be cut in two so that each part can be
// read on its own: at a separator after its middle that follows a token not
// ending in '-', since only such a token can leave a hyphen rule pending for
// the next. 0 when no such place is found near the middle.
std::uintmax_t findsplit(const std::filesystem::path& file, std::uintmax_t size) {
  std::ifstream in(file, std::ios::binary);
  const std::uintmax_t middle = size / 2;
  in.seekg(static_cast<std::streamoff>(middle));
  std::vector<char> near(1 << 16);
  in.read(near.data(), static_cast<std::streamsize>(near.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  for (std::size_t k = 1; k < got; ++k) {
    const char before = near[k - 1];
    if (isseparator(near[k]) && !isseparator(before) && before != '-') return middle + k;
  }
  return 0;
}

// Reads the two parts of a file cut at `split` at once, the second on a
// thread of its own with a set of its own, which joins the first at the end.
readresult readhalves(const std::filesystem::path& file, std::ifstream& in, std::uintmax_t size,
                      std::uintmax_t split, wordcount& words, std::string* err) {
  std::ifstream second(file, std::ios::binary);
  second.seekg(static_cast<std::streamoff>(split));
  if (!second) return readwordstream(in, words, err, size);
  wordcount other;
  std::int64_t othertokens = 0;
  std::atomic<std::uintmax_t> otherdone{0};
  // Memory can run out on either thread; the dialogue reports that, so it is
  // carried over to this thread, and only once both threads are done.
  std::exception_ptr otherfailure;
  std::thread helper;
  try {
    helper = std::thread([&] {
      try {
        othertokens = scanstream(second, size - split, false, other,
                                 [&](std::size_t got) { otherdone += got; });
      } catch (...) {
        otherfailure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    return readwordstream(in, words, err, size);  // no thread to be had: one part
  }
  progressline progress(size);
  std::uintmax_t done = 0;
  errno = 0;
  std::int64_t tokens = 0;
  try {
    tokens = scanstream(in, split, true, words, [&](std::size_t got) {
      done += got;
      progress.update(done + otherdone);
    });
  } catch (...) {
    helper.join();
    throw;
  }
  helper.join();
  if (otherfailure) std::rethrow_exception(otherfailure);
  words.found += other.found;
  words.dicte.merge(std::move(other.dicte));
  if (in.bad() || second.bad()) {
    *err = systemreason("the file could not be read");
    return readresult::failed;
  }
  return tokens + othertokens > 0 ? readresult::ok : readresult::missing;
}

}  // namespace

readresult readwords(std::istream& in, wordcount& words, std::string* err) {
  return readwordstream(in, words, err, 0);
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
  std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) size = 0;
  // A big file is read in two parts at once; on every machine alike, so
  // that the one way of reading that the tests see is the one that runs.
  if (size >= splitbytes) {
    const std::uintmax_t split = findsplit(file, size);
    if (split > 0) return readhalves(file, in, size, split, words, err);
  }
  return readwordstream(in, words, err, size);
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
