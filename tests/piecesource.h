// Inputs for tests: bytes handed over a few at a time, and a file in memory,
// each with a read that fails where a test wants it to.
#ifndef ORVANTIL_TESTS_PIECESOURCE_H
#define ORVANTIL_TESTS_PIECESOURCE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "bytesource.h"

// Hands `bytes` over at most `piece` at a time (0: as many as asked). A read
// at `failat` fails with `reason`, as a disk's read error does, and so does
// every read after it; with no `failat`, the bytes end as a file does.
class piecesource : public bytesource {
 public:
  explicit piecesource(std::string bytes, std::size_t piece = 0,
                       std::size_t failat = std::string::npos,
                       std::string reason = "Input/output error")
      : bytes_(std::move(bytes)), piece_(piece), failat_(failat), reason_(std::move(reason)) {}

  readcount read(char* to, std::size_t room) override {
    if (at_ >= failat_) return {0, reason_};
    std::size_t count = std::min(room, std::min(failat_, bytes_.size()) - at_);
    if (piece_ > 0) count = std::min(count, piece_);
    std::copy_n(bytes_.data() + at_, count, to);
    at_ += count;
    return {count, {}};
  }

 private:
  std::string bytes_;
  std::size_t piece_, failat_;
  std::string reason_;
  std::size_t at_ = 0;
};

// A file in memory; a read that reaches the bytes from `bad` on fails.
class memoryfile : public inputfile {
 public:
  explicit memoryfile(std::string bytes, std::uint64_t bad = UINT64_MAX)
      : bytes_(std::move(bytes)), bad_(bad) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool asopened() const override { return true; }

 protected:
  readcount readonce(std::uint64_t offset, char* to, std::size_t room) const override {
    if (offset >= bytes_.size()) return {};
    const std::size_t n = std::min<std::size_t>(room, bytes_.size() - offset);
    if (offset + n > bad_) return {0, "Input/output error"};
    std::copy_n(bytes_.data() + offset, n, to);
    return {n, {}};
  }

 private:
  std::string bytes_;
  std::uint64_t bad_;
};

// A file in memory whose system states its size as `stated`, and, unless
// `sized`, says that its bytes need not keep to it (as /proc and /sys do).
class statedfile : public memoryfile {
 public:
  statedfile(std::string bytes, std::uint64_t stated, bool sized)
      : memoryfile(std::move(bytes)), stated_(stated), sized_(sized) {}
  std::uint64_t size() const override { return stated_; }
  bool sized() const override { return sized_; }

 private:
  std::uint64_t stated_;
  bool sized_;
};

// A file in memory that `change` rewrites once `reads` reads have been made
// of it, from whichever thread, as another program writing the file would.
// Its size stays the one it had; when `told`, asopened says the file is no
// longer as opened, as the system would after most writes; else only what
// the reads find can show the change. Unless `sized`, it says that its
// bytes need not keep to its size.
class changingfile : public inputfile {
 public:
  changingfile(std::string bytes, int reads, std::function<void(std::string&)> change, bool told,
               bool sized = true)
      : bytes_(std::move(bytes)),
        size_(bytes_.size()),
        reads_(reads),
        change_(std::move(change)),
        told_(told),
        sized_(sized) {}
  std::uint64_t size() const override { return size_; }
  bool sized() const override { return sized_; }
  bool asopened() const override {
    const std::lock_guard<std::mutex> hold(lock_);
    return !(changed_ && told_);
  }

 protected:
  readcount readonce(std::uint64_t offset, char* to, std::size_t room) const override {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!changed_ && reads_-- <= 0) {
      if (change_) change_(bytes_);
      changed_ = true;
    }
    if (offset >= bytes_.size()) return {};
    const std::size_t n = std::min<std::size_t>(room, bytes_.size() - offset);
    std::copy_n(bytes_.data() + offset, n, to);
    return {n, {}};
  }

 private:
  mutable std::string bytes_;
  std::uint64_t size_;
  mutable int reads_;
  std::function<void(std::string&)> change_;
  bool told_, sized_;
  mutable bool changed_ = false;
  mutable std::mutex lock_;
};

#endif  // ORVANTIL_TESTS_PIECESOURCE_H
