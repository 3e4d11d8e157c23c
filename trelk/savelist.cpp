// Saving wordlist.txt: the list written in whole buffers, and the file
// replaced all or nothing over the disk operations of savefile.h.

#include "savelist.h"

#include <cassert>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <random>
#include <streambuf>
#include <system_error>

#include "memloads.h"
#include "savefile.h"

// wordlist.txt is written as bytes, so its line end is chosen here: the one
// that Notepad and the phone apps of each platform expect.
#ifdef _WIN32
const std::string_view listlineend = "\r\n";
#else
const std::string_view listlineend = "\n";
#endif

bool writelist(std::ostream& out, const sortedwords& dictsa) {
  // Whole buffers of lines, rather than two small writes a word. The first
  // is small, so that a short list costs little; each one filled doubles the
  // next, up to a megabyte.
  constexpr std::size_t buffersize = std::size_t{1} << 20;
  std::size_t room = std::size_t{1} << 16;
  std::unique_ptr<char[]> buffer(new char[room]);
  std::size_t used = 0;
  const auto flush = [&] {
    out.write(buffer.get(), static_cast<std::streamsize>(used));
    used = 0;
  };
  const auto flushfull = [&] {
    flush();
    if (room < buffersize) {
      room *= 2;
      buffer.reset(new char[room]);
    }
  };
  // In order, the words of a big list lie all over memory: fetching a few
  // ahead lets the waits overlap.
  constexpr std::size_t ahead = 16;
  const auto count = static_cast<std::size_t>(dictsa.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (i + ahead < count) memloads::prefetch(dictsa.record(i + ahead));
    const std::string_view word = dictsa[i];
    if (used + word.size() + listlineend.size() > room) flushfull();
    if (word.size() + listlineend.size() > room) {
      out.write(word.data(), static_cast<std::streamsize>(word.size()));
      out.write(listlineend.data(), static_cast<std::streamsize>(listlineend.size()));
      continue;
    }
    assert(used + word.size() + listlineend.size() <= room);
    std::memcpy(buffer.get() + used, word.data(), word.size());
    used += word.size();
    std::memcpy(buffer.get() + used, listlineend.data(), listlineend.size());
    used += listlineend.size();
  }
  flush();
  return static_cast<bool>(out);
}

namespace {

// The start of every temporary name beside `target`.
std::filesystem::path::string_type tempprefix(const std::filesystem::path& target) {
  return target.filename().native() + std::filesystem::path(".orvantil-").native();
}

// A fresh temporary name for `target`: tempprefix, 12 hex digits, ".tmp".
std::filesystem::path freshtempname(const std::filesystem::path& target) {
  static std::uint64_t calls = 0;
  std::uint64_t n =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (++calls * 0x9E3779B97F4A7C15u);
  try {
    std::random_device device;
    n ^= (std::uint64_t{device()} << 32) ^ device();
  } catch (const std::exception&) {
    // No random device: the clock alone, and the next name when it is taken.
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string digits(tempdigits, '0');
  for (char& digit : digits) {
    digit = hex[n & 15];
    n >>= 4;
  }
  std::filesystem::path name = tempprefix(target);
  name += digits;
  name += ".tmp";
  return name;
}

// Removes what runs that were killed while saving left beside the target.
void removestaletemps(const listplace& place) {
  std::error_code ec;
  const std::filesystem::path& target = place.target();
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path name = it->path().filename();
    if (istempname(name, target)) removestale(place, name);
  }
}

// An output stream buffer that writes straight into a tempfile (writelist
// hands over whole buffers) and keeps the reason of the first failure.
class tempbuf : public std::streambuf {
 public:
  explicit tempbuf(tempfile& file) : file_(file) {}
  const std::string& reason() const { return reason_; }

 protected:
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    if (!reason_.empty() || !file_.append(data, static_cast<std::size_t>(size), &reason_)) return 0;
    return size;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }

 private:
  tempfile& file_;
  std::string reason_;
};

}  // namespace

bool istempname(const std::filesystem::path& name, const std::filesystem::path& target) {
  const std::filesystem::path::string_type prefix = tempprefix(target);
  const std::filesystem::path::string_type tail = std::filesystem::path(".tmp").native();
  const std::filesystem::path::string_type& n = name.native();
  if (n.size() != prefix.size() + tempdigits + tail.size()) return false;
  if (n.compare(0, prefix.size(), prefix) != 0 ||
      n.compare(n.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  for (std::size_t i = prefix.size(); i < prefix.size() + tempdigits; ++i) {
    const auto c = n[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

saveresult savelist(const std::filesystem::path& file, const sortedwords& dictsa,
                    std::string* err) {
  listplace place;
  saveresult stopped = saveresult::failed;
  if (!place.find(file, &stopped, err)) {
    // Stopped before it began: nothing was saved.
    assert(stopped != saveresult::saved && stopped != saveresult::unconfirmed);
    return stopped;
  }
  removestaletemps(place);

  tempfile temp;
  // A taken name (another run's file, or anything planted there) is passed
  // by for a fresh one; a hundred taken names in a row are no chance.
  tempfile::createresult made = tempfile::taken;
  for (int tries = 0; tries < 100 && made == tempfile::taken; ++tries) {
    made = temp.create(place, freshtempname(place.target()), err);
  }
  if (made == tempfile::taken) *err = std::make_error_code(std::errc::file_exists).message();
  if (made != tempfile::created) return saveresult::failed;

  // Memory may run out while the list is written: the exception goes on to
  // the dialogue, and `temp` removes its file on the way.
  tempbuf buffer(temp);
  std::ostream out(&buffer);
  if (!writelist(out, dictsa)) {
    *err = buffer.reason().empty() ? "the file could not be written" : buffer.reason();
    return saveresult::failed;
  }
  // Flushed before the rename: after a power cut the list is then the old
  // one or the whole new one, never an empty or partial file.
  if (!temp.sync(err)) return saveresult::failed;
  return temp.replace(err);
}
