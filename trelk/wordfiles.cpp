// Reading the input files, and saving wordlist.txt.

#include "wordfiles.h"

#include <atomic>
#include <cerrno>
#include <exception>
#include <fstream>
#include <system_error>
#include <thread>
#include <utility>

#include "bytetables.h"

namespace {

// From this size on, a file is read in two parts at once. Small enough that
// the tests' files cross it.
constexpr std::uintmax_t splitbytes = std::uintmax_t{2} << 20;

// The reason the last file operation failed, as the system words it, or
// `fallback` when the system gave none.
std::string systemreason(const char* fallback) {
  if (errno == 0) return fallback;
  return std::generic_category().message(errno);
}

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
  words.found += other.found;
  words.dicte.merge(std::move(other.dicte));
  return tokens + othertokens > 0 ? readresult::ok : readresult::missing;
}

readresult readwordfile(const std::filesystem::path& file, wordcount& words, std::string* err,
                        const progressfn& onprogress) {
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
    std::ifstream second(file, std::ios::binary);
    second.seekg(static_cast<std::streamoff>(split));
    if (split > 0 && second) return readparts(in, second, split, size, words, err, onprogress);
  }
  return readwordstream(in, words, err, size, onprogress, fastscanner);
}

// wordlist.txt is written as bytes, so its line end is chosen here: the one
// that Notepad and the phone apps of each platform expect.
#ifdef _WIN32
const std::string_view listlineend = "\r\n";
#else
const std::string_view listlineend = "\n";
#endif

bool writelist(std::ostream& out, const std::vector<std::string_view>& dictsa) {
  // Whole buffers of lines, rather than two small writes a word.
  constexpr std::size_t buffersize = std::size_t{1} << 20;
  std::string buffer;
  buffer.reserve(buffersize);
  for (const std::string_view word : dictsa) {
    if (buffer.size() + word.size() + listlineend.size() > buffersize) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
    if (word.size() + listlineend.size() > buffersize) {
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

bool savelist(const std::filesystem::path& file, const std::vector<std::string_view>& dictsa,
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
    try {
      written = writelist(out, dictsa);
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
