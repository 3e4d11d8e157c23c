// The console, the same on every system; only openconsole and
// stderristerminal differ between them (console-win32.cpp, console-posix.cpp).

#include "console.h"

#include <cstdio>
#include <iterator>
#include <system_error>

namespace {

void appendutf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

constexpr char32_t replacement = 0xFFFD;

bool ishigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool islow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void utf16inbuf::decode(char16_t unit) {
  if (cr_) {
    cr_ = false;
    if (unit != u'\n') bytes_ += '\r';
  }
  if (high_ != 0) {
    const char16_t high = high_;
    high_ = 0;
    if (islow(unit)) {
      appendutf8(0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{unit} - 0xDC00), bytes_);
      return;
    }
    appendutf8(replacement, bytes_);
  }
  if (ishigh(unit)) {
    high_ = unit;
  } else if (islow(unit)) {
    appendutf8(replacement, bytes_);
  } else if (unit == u'\r') {
    cr_ = true;
  } else {
    appendutf8(unit, bytes_);
  }
}

utf16inbuf::int_type utf16inbuf::underflow() {
  char16_t units[1024];
  bytes_.clear();
  while (bytes_.empty() && !ended_) {
    const std::size_t got = read_(units, std::size(units));
    std::size_t i = 0;
    for (; i < got && units[i] != u'\x1a'; ++i) decode(units[i]);
    if (got == 0 || i < got) {
      ended_ = true;
      // Whatever waited for a partner gets none.
      if (high_ != 0) appendutf8(replacement, bytes_);
      if (cr_) bytes_ += '\r';
      high_ = 0;
      cr_ = false;
    }
  }
  if (bytes_.empty()) return traits_type::eof();
  setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  return traits_type::to_int_type(bytes_.front());
}

bool typedpath(const std::filesystem::path& folder, const std::string& name,
               std::filesystem::path* file) {
  try {
    *file = folder / std::filesystem::u8path(name);
  } catch (const std::system_error&) {
    // Windows names are UTF-16: bytes that are no UTF-8 name no file there.
    return false;
  }
  return true;
}

std::string readanswer(std::istream& in, std::ostream& out) {
  out.flush();
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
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
