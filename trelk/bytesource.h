// Where the bytes of an input come from: a file read at any offset (one
// implementation per platform, bytesource-posix.cpp and bytesource-win32.cpp),
// and sources that hand bytes over in order: a range of such a file, or a
// stream. A read that fails says why in the system's words, taken at the call
// that failed.
#ifndef TRELK_BYTESOURCE_H
#define TRELK_BYTESOURCE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// What one read gave: a number of bytes, or, when `failure` is not empty,
// the reason the read failed.
struct readcount {
  std::size_t bytes = 0;
  std::string failure;
};

// Bytes handed over in order, from the first to the last.
class bytesource {
 public:
  virtual ~bytesource() = default;
  // Fills up to `room` bytes at `to`. No bytes and no failure: the end.
  virtual readcount read(char* to, std::size_t room) = 0;
  // About how many bytes are still to come, where the source can tell
  // cheaply; 0 where it cannot. A reader sizes its buffer by it.
  virtual std::uint64_t sizehint() const { return 0; }
};

// A file open for reading, at any offset and from any thread.
class inputfile {
 public:
  virtual ~inputfile() = default;
  // The file's size when it was opened, as its system states it.
  virtual std::uint64_t size() const = 0;
  // False for a file whose bytes need not end at size(): one that its
  // system makes as it is read (in /proc and /sys), or that states a size
  // of 0. It is read to its end, whatever size() says.
  virtual bool sized() const { return true; }
  // True when nothing is seen to have written the file since the open: its
  // size and modification time are still what the open saw, and where the
  // system tells of writers (a lease on Linux), no program has opened it
  // for writing since. A reader asks at its end: a file that is written
  // while it is read (still downloading, or saved again) gives bytes of no
  // one version of it. False too when the system cannot say.
  virtual bool asopened() const = 0;
  // Fills up to `room` bytes at `to` from `offset` on, read after read.
  // Fewer bytes than asked for only at the end of the file, or with a
  // failure (the bytes read before it are counted). Once a writer is seen
  // (asopened), every read gives the end at once: the read is of no use.
  readcount readat(std::uint64_t offset, char* to, std::size_t room) const;

 protected:
  // One read from `offset` on: some bytes, none at the end of the file, or a
  // failure. The system may hand over fewer than asked for.
  virtual readcount readonce(std::uint64_t offset, char* to, std::size_t room) const = 0;
};

// The reason an input that is no plain file is refused.
extern const std::string_view notplainfile;

// What became of opening an input file.
enum class openresult {
  opened,
  missing,  // no file of that name (or a folder of it, which holds no text)
  failed,   // there, but it cannot be read: the reason is in `err`
};

// Opens `name` for reading. Only a plain file is opened: a pipe, a device or
// a socket (which would wait for a writer, or never end) is refused at once,
// whatever name leads to it (/dev/stdin too). On POSIX the name is followed
// as the save follows wordlist.txt (walkname, namewalk.h): another user's
// link in a shared folder is refused, with the reason foreignlink. A file
// that another program holds open for writing, where the system can tell,
// is refused as busy (EBUSY's words): on Windows by the share mode, which
// keeps writers out until the file is closed; on Linux by a read lease,
// which the system refuses while a writer (a writable shared mapping too)
// has the file open, and breaks when one opens it. The lease is held until
// the file is closed, or let go of as soon as a writer asks.
openresult openinput(const std::filesystem::path& name, std::unique_ptr<inputfile>* file,
                     std::string* err);

// The bytes of `file` from `from` up to `to`, or to the file's end when `to`
// is past it. `done`, when given, adds up the bytes read.
class rangesource : public bytesource {
 public:
  rangesource(const inputfile& file, std::uint64_t from, std::uint64_t to,
              std::atomic<std::uint64_t>* done = nullptr)
      : file_(file), at_(from), to_(to), done_(done) {}
  readcount read(char* to, std::size_t room) override;
  std::uint64_t sizehint() const override;
  // True when the file ended before `to`, though the open saw it reach
  // there: it has shrunk since.
  bool cutshort() const { return cutshort_; }

 private:
  const inputfile& file_;
  std::uint64_t at_, to_;
  std::atomic<std::uint64_t>* done_;
  bool cutshort_ = false;
};

#endif  // TRELK_BYTESOURCE_H
