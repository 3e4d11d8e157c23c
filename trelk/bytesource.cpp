// Reading a file read after read, and the sources that hand bytes over in
// order.

#include "bytesource.h"

#include <algorithm>

const std::string_view notplainfile = "it is no plain file, but a pipe, a device or a socket";

readcount inputfile::readat(std::uint64_t offset, char* to, std::size_t room) const {
  readcount got;
  while (got.bytes < room) {
    const readcount once = readonce(offset + got.bytes, to + got.bytes, room - got.bytes);
    got.bytes += once.bytes;
    if (!once.failure.empty()) {
      got.failure = once.failure;
      break;
    }
    if (once.bytes == 0) break;
  }
  return got;
}

readcount rangesource::read(char* to, std::size_t room) {
  if (at_ >= to_) return {};
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(room, to_ - at_));
  readcount got = file_.readat(at_, to, want);
  at_ += got.bytes;
  if (done_ != nullptr) done_->fetch_add(got.bytes, std::memory_order_relaxed);
  // Short of `to` with nothing more: the file ended early.
  if (got.bytes == 0) {
    if (got.failure.empty() && at_ < std::min(to_, file_.size())) cutshort_ = true;
    at_ = to_;
  }
  return got;
}

std::uint64_t rangesource::sizehint() const {
  const std::uint64_t end = std::min(to_, file_.size());
  return end > at_ ? end - at_ : 0;
}
