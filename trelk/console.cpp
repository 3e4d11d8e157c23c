// The console, the same on every system; only openconsole, writescreen and
// stderristerminal differ between them (console-win32.cpp, console-posix.cpp).

#include "console.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

namespace {

// The console's extras over a reader of units (see consoletext).
class consolefilter {
 public:
  explicit consolefilter(utf16inbuf::reader read) : read_(std::move(read)) {}

  std::size_t operator()(char16_t* units, std::size_t room) {
    std::size_t kept = 0;
    while (kept == 0 && !ended_ && room > 1) {
      // A CR that ended the last read goes first: what follows it decides.
      std::size_t count = 0;
      if (cr_) units[count++] = u'\r';
      cr_ = false;
      const std::size_t got = read_(units + count, room - count);
      if (got == 0) {
        ended_ = true;
        return count;
      }
      count += got;
      for (std::size_t i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        if (unit == u'\x1a') {
          ended_ = true;
          break;
        }
        if (unit == u'\r') {
          if (i + 1 == count) {
            cr_ = true;
            break;
          }
          if (units[i + 1] == u'\n') continue;
        }
        units[kept++] = unit;
      }
    }
    return kept;
  }

 private:
  utf16inbuf::reader read_;
  bool cr_ = false;  // a CR waiting to see whether LF follows
  bool ended_ = false;
};

bool blank(char c) { return c == ' ' || c == '\t'; }

// `text` without the spaces and tabs at either end.
std::string trimblanks(const std::string& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

}  // namespace

utf16inbuf::reader consoletext(utf16inbuf::reader read) { return consolefilter(std::move(read)); }

bool typedpath(const std::filesystem::path& folder, const std::string& name,
               std::filesystem::path* file) {
  try {
    *file = folder / std::filesystem::u8path(name);
    std::error_code ec;
    if (std::filesystem::exists(*file, ec)) return true;
    // What pasting adds around a name: blanks, then one pair of quotes.
    const std::string bare = trimblanks(name);
    const std::filesystem::path trimmed = folder / std::filesystem::u8path(bare);
    if (!bare.empty() && bare != name && std::filesystem::exists(trimmed, ec)) {
      *file = trimmed;
    } else if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"') {
      *file = folder / std::filesystem::u8path(bare.substr(1, bare.size() - 2));
    }
  } catch (const std::system_error&) {
    // Windows names are UTF-16: bytes that are no UTF-8 name no file there.
    return false;
  }
  return true;
}

typedanswer readanswer(std::istream& in, std::ostream& out) {
  out.flush();
  typedanswer typed;
  // Read a piece at a time: a whole line could hold any number of bytes.
  // One byte more than an answer holds is kept, for the CR of a CR LF.
  char piece[4096];
  for (;;) {
    in.getline(piece, sizeof piece);
    // Without failbit, getline stopped at the line end (and took it) or at
    // the input's end; with it, at a full piece, or with nothing to read.
    const bool full = in.fail() && !in.bad() && !in.eof() &&
                      static_cast<std::size_t>(in.gcount()) == sizeof piece - 1;
    const bool lineend = !in.fail() && !in.eof();
    const std::size_t got = static_cast<std::size_t>(in.gcount()) - (lineend ? 1 : 0);
    const std::size_t keep = std::min(got, answerbytes + 1 - typed.text.size());
    typed.text.append(piece, keep);
    if (keep < got) typed.whole = false;
    if (!full) break;
    in.clear();
  }
  if (!typed.text.empty() && typed.text.back() == '\r') typed.text.pop_back();
  if (typed.text.size() > answerbytes) {
    typed.text.resize(answerbytes);
    typed.whole = false;
  }
  return typed;
}

bool saysyes(const std::string& answer) {
  std::string word;
  for (const char c : trimblanks(answer)) {
    word += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return word == "y" || word == "yes";
}

progressline::~progressline() {
  // Clears the line so that the next screen starts clean.
  if (shown_) std::fputs("\r                              \r", stderr);
}

void progressline::update(std::uintmax_t done, std::uintmax_t total) {
  if (state_ == 0) state_ = total > (std::uintmax_t{64} << 20) && stderristerminal() ? 1 : -1;
  if (state_ < 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::fprintf(stderr, "\r%3d%% read, %4.0f MB/s ", static_cast<int>(done * 100 / total),
               seconds > 0 ? static_cast<double>(done) / 1e6 / seconds : 0.0);
  std::fflush(stderr);
  shown_ = true;
}

utf16inbuf::utf16inbuf(reader read, std::size_t block)
    : read_(std::move(read)),
      block_(std::max<std::size_t>(block, 2)),
      units_(new char16_t[block_]),
      bytes_(new char[utf16decoder::room(block_)]) {}

utf16inbuf::int_type utf16inbuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  char* const start = bytes_.get();
  char* const end = decoder_.decodeblock(read_, units_.get(), block_, start);
  setg(start, start, end);
  if (end == start) return traits_type::eof();
  return traits_type::to_int_type(*start);
}

screenbuf::screenbuf(writer write, std::size_t size)
    : write_(std::move(write)), size_(std::max<std::size_t>(size, 1)), bytes_(new char[size_]) {
  setp(bytes_.get(), bytes_.get() + size_);
}

screenbuf::~screenbuf() { drain(); }

screenbuf::int_type screenbuf::overflow(int_type c) {
  drain();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int screenbuf::sync() {
  drain();
  // Written or dropped: either way the stream is told all went well.
  return 0;
}

void screenbuf::drain() {
  const char* data = pbase();
  auto left = static_cast<std::size_t>(pptr() - pbase());
  // A console that keeps saying "try again" without taking a byte is given
  // up on, for these bytes, after as many tries.
  constexpr int mosttries = 1000;
  for (int tries = 0; left > 0 && tries < mosttries;) {
    const std::ptrdiff_t written = write_(data, left);
    if (written < 0) break;
    if (written == 0) {
      ++tries;
      continue;
    }
    tries = 0;
    const auto taken = std::min(static_cast<std::size_t>(written), left);
    data += taken;
    left -= taken;
  }
  // Written or dropped: either way the next bytes start afresh.
  setp(bytes_.get(), bytes_.get() + size_);
}
