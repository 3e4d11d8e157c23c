// Reading the input files into the words of a run.

#include "wordfiles.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "bytetables.h"
#include "utf16.h"
#include "wordparts.h"

std::string systemreason(const char* fallback) {
  if (errno == 0) return fallback;
  return std::generic_category().message(errno);
}

namespace {

constexpr const char* unreadable = "the file could not be read";

// The reader behind readwords; `total` is the input's size when known (0
// otherwise), for the progress report.
readresult readwordstream(std::istream& in, wordcount& words, std::string* err,
                          std::uintmax_t total, const progressfn& onprogress, scanner how) {
  std::uintmax_t done = 0;
  errno = 0;
  const std::int64_t tokens = scanstream(
      in, UINTMAX_MAX, true, words,
      [&](std::size_t got) {
        done += got;
        if (onprogress) onprogress(done, total);
      },
      how);
  if (in.bad()) {
    *err = systemreason(unreadable);
    return readresult::failed;
  }
  return tokens > 0 ? readresult::ok : readresult::missing;
}

// Takes a UTF-16 byte-order mark from the start of `in` and sets `order` to
// what it says. Anything else is left unread, and the result is false.
bool takeutf16mark(std::istream& in, byteorder* order) {
  const int first = in.peek();
  if (first != 0xFF && first != 0xFE) return false;
  in.get();
  if (in.peek() == (first == 0xFF ? 0xFE : 0xFF)) {
    in.get();
    *order = first == 0xFF ? byteorder::little : byteorder::big;
    return true;
  }
  in.clear(in.rdstate() & std::ios::badbit);
  in.putback(static_cast<char>(first));
  return false;
}

// Reads the rest of `in`, UTF-16 in `order` after its mark, as the UTF-8 text
// it stands for, as it comes: one block of it in memory at a time.
readresult readutf16(std::istream& in, byteorder order, std::uintmax_t size, wordcount& words,
                     std::string* err, const progressfn& onprogress) {
  std::uintmax_t done = 2;  // the mark
  utf16inbuf text(utf16units(in, order, [&](std::size_t got) { done += got; }));
  std::istream utf8(&text);
  // Progress counts the file's own bytes, not the UTF-8 made of them.
  progressfn filebytes;
  if (onprogress) {
    filebytes = [&](std::uintmax_t, std::uintmax_t total) { onprogress(done, total); };
  }
  const readresult result = readwordstream(utf8, words, err, size, filebytes, fastscanner);
  if (in.bad()) {
    *err = systemreason(unreadable);
    return readresult::failed;
  }
  return result;
}

// Where a file may be cut near `middle` so that each side can be read on its
// own: at a separator after it that follows a token not ending in '-', since
// only such a token can leave a hyphen rule pending for the next. 0 when no
// such place is found near it.
std::uintmax_t findsplit(const std::filesystem::path& file, std::uintmax_t middle) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(middle));
  std::vector<char> near(1 << 16);
  in.read(near.data(), static_cast<std::streamsize>(near.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  for (std::size_t k = 1; k < got; ++k) {
    const auto before = static_cast<unsigned char>(near[k - 1]);
    if (isseparator(static_cast<unsigned char>(near[k])) && !isseparator(before) && before != '-') {
      return middle + k;
    }
  }
  return 0;
}

}  // namespace

readresult readwords(std::istream& in, wordcount& words, std::string* err, scanner how) {
  return readwordstream(in, words, err, 0, {}, how);
}

readresult readparts(std::istream& first, std::istream& second, std::uintmax_t split,
                     std::uintmax_t size, wordcount& words, std::string* err,
                     const progressfn& onprogress) {
  wordcount other;
  std::int64_t othertokens = 0;
  std::atomic<std::uintmax_t> otherdone{0};
  // errno belongs to the thread that failed: each part keeps its own reason.
  std::string otherreason;
  // Memory can run out on either thread; the dialogue reports that, so it is
  // carried over to this thread, and only once both threads are done.
  std::exception_ptr otherfailure;
  std::thread helper;
  try {
    helper = std::thread([&] {
      try {
        errno = 0;
        othertokens = scanstream(second, size - split, false, other,
                                 [&](std::size_t got) { otherdone += got; });
        if (second.bad()) otherreason = systemreason(unreadable);
      } catch (...) {
        otherfailure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: one part.
    return readwordstream(first, words, err, size, onprogress, fastscanner);
  }
  std::uintmax_t done = 0;
  std::string reason;
  std::int64_t tokens = 0;
  try {
    errno = 0;
    tokens = scanstream(first, split, true, words, [&](std::size_t got) {
      done += got;
      if (onprogress) onprogress(done + otherdone, size);
    });
    if (first.bad()) reason = systemreason(unreadable);
  } catch (...) {
    helper.join();
    throw;
  }
  helper.join();
  if (otherfailure) std::rethrow_exception(otherfailure);
  if (reason.empty()) reason = otherreason;
  if (!reason.empty()) {
    *err = reason;
    return readresult::failed;
  }
  words.merge(std::move(other));
  return tokens + othertokens > 0 ? readresult::ok : readresult::missing;
}

readresult readwordfile(const std::filesystem::path& file, wordcount& words, std::string* err,
                        const progressfn& onprogress) {
  return readwordfile(file, words, err, onprogress, readplan());
}

readresult readwordfile(const std::filesystem::path& file, wordcount& words, std::string* err,
                        const progressfn& onprogress, const readplan& plan) {
  const int threads = std::max(plan.threads, 1);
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
  // A file saved as UTF-16 ("Unicode" in Notepad) says so with its first
  // two bytes; it is read as the UTF-8 of the same text. Every other file is
  // read as bytes.
  errno = 0;
  byteorder order = byteorder::little;
  const bool utf16 = takeutf16mark(in, &order);
  if (in.bad()) {
    *err = systemreason(unreadable);
    return readresult::failed;
  }
  if (utf16) return readutf16(in, order, size, words, err, onprogress);
  // A big file is read in parts at once; on every machine alike, so that the
  // one way of reading that the tests see is the one that runs.
  if (size >= plan.partitionbytes) {
    std::vector<std::uintmax_t> cuts = {0};
    std::vector<std::unique_ptr<std::istream>> streams;
    streams.push_back(std::make_unique<std::ifstream>(std::move(in)));
    for (int t = 1; t < threads; ++t) {
      const std::uintmax_t cut =
          findsplit(file, size * static_cast<unsigned>(t) / static_cast<unsigned>(threads));
      if (cut <= cuts.back() || cut >= size) continue;
      auto part = std::make_unique<std::ifstream>(file, std::ios::binary);
      part->seekg(static_cast<std::streamoff>(cut));
      if (!*part) continue;
      cuts.push_back(cut);
      streams.push_back(std::move(part));
    }
    cuts.push_back(size);
    const std::int64_t tokens =
        readpartitioned(streams, cuts, words, err, plan.roundbytes, [&](std::uintmax_t done) {
          if (onprogress) onprogress(done, size);
        });
    if (tokens < 0) return readresult::failed;
    return tokens > 0 ? readresult::ok : readresult::missing;
  }
  if (size >= plan.splitbytes && threads > 1) {
    const std::uintmax_t split = findsplit(file, size / 2);
    std::ifstream second(file, std::ios::binary);
    second.seekg(static_cast<std::streamoff>(split));
    if (split > 0 && second) return readparts(in, second, split, size, words, err, onprogress);
  }
  return readwordstream(in, words, err, size, onprogress, fastscanner);
}
