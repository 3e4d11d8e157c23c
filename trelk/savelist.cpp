// Saving wordlist.txt: the list written in whole buffers, and the file
// replaced all or nothing over the disk operations of savefile.h.

#include "savelist.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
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

namespace {

// The lines of some words, made in a buffer that is handed on whenever it is
// full. The first buffer is small, so that a short list costs little; each
// one filled doubles the next, up to `most`.
class linebuffer {
 public:
  linebuffer(std::size_t first, std::size_t most)
      : room_(first), most_(most), bytes_(new char[first]) {}

  // Makes the lines of the words [from, to) of `dictsa`, calling
  // `put(data, size)` with the bytes made whenever the buffer is full. The
  // last of them stay in the buffer, for the caller's flush.
  template <class Put>
  void make(const sortedwords& dictsa, std::size_t from, std::size_t to, const Put& put) {
    // In order, the words of a big list lie all over memory: fetching a few
    // ahead lets the waits overlap.
    constexpr std::size_t ahead = 16;
    for (std::size_t i = from; i < to; ++i) {
      if (i + ahead < to) memloads::prefetch(dictsa.record(i + ahead));
      const std::string_view word = dictsa[i];
      if (used_ + word.size() + listlineend.size() > room_) {
        flush(put);
        if (room_ < most_) {
          room_ = std::min(2 * room_, most_);
          bytes_.reset(new char[room_]);
        }
      }
      if (word.size() + listlineend.size() > room_) {
        put(word.data(), word.size());
        put(listlineend.data(), listlineend.size());
        continue;
      }
      assert(used_ + word.size() + listlineend.size() <= room_);
      std::memcpy(bytes_.get() + used_, word.data(), word.size());
      used_ += word.size();
      std::memcpy(bytes_.get() + used_, listlineend.data(), listlineend.size());
      used_ += listlineend.size();
    }
  }
  // Hands on what the buffer holds, if anything.
  template <class Put>
  void flush(const Put& put) {
    if (used_ > 0) put(bytes_.get(), used_);
    used_ = 0;
  }

 private:
  std::size_t room_, most_;
  std::unique_ptr<char[]> bytes_;
  std::size_t used_ = 0;
};

constexpr std::size_t smallbuffer = std::size_t{1} << 16;
constexpr std::size_t bigbuffer = std::size_t{1} << 20;

}  // namespace

bool writelist(std::ostream& out, const sortedwords& dictsa, int threads,
               const std::function<void()>& written) {
  const auto count = static_cast<std::size_t>(dictsa.size());
  const std::size_t pieces = (count + listpiecewords - 1) / listpiecewords;
  if (threads < 2 || pieces < 2) {
    const auto put = [&](const char* data, std::size_t size) {
      out.write(data, static_cast<std::streamsize>(size));
      if (written) written();
    };
    linebuffer buffer(smallbuffer, bigbuffer);
    buffer.make(dictsa, 0, count, put);
    buffer.flush(put);
    return static_cast<bool>(out);
  }
  // Each member takes the next piece, makes its lines, and waits for its turn
  // to write them: the pieces are taken in order, so the one whose turn it is
  // has always been taken. A piece too big for the buffer is written as it
  // is made, once its turn has come.
  std::atomic<std::size_t> nextpiece{0};
  std::mutex turns;
  std::condition_variable turned;
  std::size_t writing = 0;  // the piece whose turn it is
  bool abandoned = false;   // a member failed: no turn will come
  std::atomic<bool> failed{false};
  const auto waitturn = [&](std::size_t piece) {
    std::unique_lock<std::mutex> lock(turns);
    turned.wait(lock, [&] { return writing == piece || abandoned; });
    return !abandoned;
  };
  runteam(static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), pieces)),
          [&](int, team&) {
            try {
              linebuffer buffer(bigbuffer, bigbuffer);
              for (std::size_t piece = nextpiece++; piece < pieces; piece = nextpiece++) {
                bool myturn = false;
                const auto put = [&](const char* data, std::size_t size) {
                  if (!myturn) {
                    if (!waitturn(piece)) return;
                    myturn = true;
                  }
                  if (failed.load(std::memory_order_relaxed)) return;
                  if (!out.write(data, static_cast<std::streamsize>(size))) failed = true;
                };
                // Once the stream has failed, the pieces only pass their turns on.
                if (!failed.load(std::memory_order_relaxed)) {
                  buffer.make(dictsa, piece * listpiecewords,
                              std::min(count, (piece + 1) * listpiecewords), put);
                }
                buffer.flush(put);
                if (!myturn && !waitturn(piece)) return;
                {
                  const std::lock_guard<std::mutex> lock(turns);
                  ++writing;
                }
                turned.notify_all();
                if (written && !failed.load(std::memory_order_relaxed)) written();
              }
            } catch (...) {
              {
                const std::lock_guard<std::mutex> lock(turns);
                abandoned = true;
              }
              turned.notify_all();
              throw;
            }
          });
  return !failed.load() && static_cast<bool>(out);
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

saveresult savelist(const std::filesystem::path& file, const sortedwords& dictsa, std::string* err,
                    int threads) {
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
  // The disk takes the pieces as they come, while the next are written.
  if (!writelist(out, dictsa, threads, [&temp] { temp.startwriteback(); })) {
    *err = buffer.reason().empty() ? "the file could not be written" : buffer.reason();
    return saveresult::failed;
  }
  // Flushed before the rename: after a power cut the list is then the old
  // one or the whole new one, never an empty or partial file.
  if (!temp.sync(err)) return saveresult::failed;
  return temp.replace(err);
}
