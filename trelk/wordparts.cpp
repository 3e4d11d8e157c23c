// The words of a run in one set or in partitions (wordcount), and the
// partitioned reading of a big file: pass 1 on each thread's own range, pass
// 2 on each thread's own partitions, and the meetings between them.

#include "wordparts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "wordfiles.h"
#include "wordscan.h"

namespace {

// Where all threads wait for one another, as often as they like. Called off,
// it lets everyone go and turns every later visit away.
class meeting {
 public:
  explicit meeting(int count) : count_(count) {}

  // Waits until every thread has come. False when the meeting is off.
  bool attend() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (off_) return false;
    const std::uint64_t generation = generation_;
    if (++arrived_ == count_) {
      arrived_ = 0;
      ++generation_;
      changed_.notify_all();
      return true;
    }
    changed_.wait(lock, [&] { return generation_ != generation || off_; });
    return generation_ != generation;
  }

  void calloff() {
    const std::lock_guard<std::mutex> lock(mutex_);
    off_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const int count_;
  int arrived_ = 0;
  std::uint64_t generation_ = 0;
  bool off_ = false;
};

// Thrown on a thread to leave its reading when another thread has failed.
struct calledoff {};

// Bytes filed one after the other. Unlike a vector's resize, growing it
// does not first fill the new room with zeros that the copy then overwrites.
class filebox {
 public:
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  void reserve(std::size_t room) {
    if (room <= room_) return;
    std::unique_ptr<char[]> bigger(new char[room]);
    if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    room_ = room;
  }
  // Room for `n` more bytes at the end, which the caller fills.
  char* extend(std::size_t n) {
    if (size_ + n > room_) reserve(std::max(2 * room_, size_ + n));
    char* at = data_.get() + size_;
    size_ += n;
    return at;
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, room_ = 0;
};

// A filed word: its hash, its length (four bytes, or 0xffffffff and eight),
// then its bytes. Returns the bytes it took.
std::size_t file(filebox& to, std::uint64_t hash, std::string_view word) {
  const bool huge = word.size() >= 0xffffffffu;
  const std::size_t head = sizeof hash + 4 + (huge ? 8 : 0);
  char* p = to.extend(head + word.size());
  std::memcpy(p, &hash, sizeof hash);
  const auto length = static_cast<std::uint32_t>(huge ? 0xffffffffu : word.size());
  std::memcpy(p + sizeof hash, &length, 4);
  if (huge) {
    const std::uint64_t size = word.size();
    std::memcpy(p + sizeof hash + 4, &size, 8);
  }
  std::memcpy(p + head, word.data(), word.size());
  return head + word.size();
}

// Calls `f(hash, word)` for every word filed in `from`.
template <class F>
void foreachfiled(const filebox& from, F&& f) {
  for (const char* p = from.data(); p < from.data() + from.size();) {
    std::uint64_t hash;
    std::uint32_t length;
    std::memcpy(&hash, p, sizeof hash);
    std::memcpy(&length, p + sizeof hash, 4);
    p += sizeof hash + 4;
    std::uint64_t size = length;
    if (length == 0xffffffffu) {
      std::memcpy(&size, p, 8);
      p += 8;
    }
    f(hash, std::string_view(p, static_cast<std::size_t>(size)));
    p += size;
  }
}

}  // namespace

std::int64_t readpartitioned(const std::vector<std::unique_ptr<std::istream>>& streams,
                             const std::vector<std::uintmax_t>& cuts, wordcount& words,
                             std::string* err, std::size_t roundbytes,
                             const std::function<void(std::uintmax_t)>& onprogress) {
  std::vector<wordset>& parts = words.partitions();
  const wordkey& key = words.key();
  const int wanted = static_cast<int>(streams.size());

  // The helpers wait at a gate until all that could be started are, so that
  // each knows how many share the work.
  std::mutex gatemutex;
  std::condition_variable gate;
  int running = 0;  // 0 until the gate opens
  std::vector<std::thread> helpers;

  struct threadstate {
    std::vector<filebox> filed;  // by partition
    std::size_t filedbytes = 0;
    std::int64_t tokens = 0, found = 0;
    std::string reason;  // of a read error
    std::exception_ptr failure;
  };
  std::vector<threadstate> state(static_cast<std::size_t>(wanted));
  // Made here rather than on each thread: memory freed where it was taken
  // serves the ordering later, instead of lying idle with another thread.
  for (threadstate& s : state) {
    s.filed.resize(parts.size());
    // About a round's share a partition, and a quarter more: a partition
    // that gets a little more than its share need not move its words.
    for (filebox& filed : s.filed) filed.reserve(roundbytes / parts.size() * 5 / 4);
  }
  std::atomic<int> finished{0};
  std::atomic<std::uintmax_t> done{0};
  std::atomic<std::uint64_t> swept{0};
  std::unique_ptr<meeting> meet;

  // Pass 2 for thread `t`'s partitions, between two meetings. True when every
  // thread had finished reading before it, so that nothing more will come.
  const auto round = [&](int t) {
    if (!meet->attend()) throw calledoff();
    const bool last = finished.load() == running;
    const auto n = static_cast<std::size_t>(running);
    const auto k = static_cast<std::size_t>(t);
    for (std::size_t p = parts.size() * k / n; p < parts.size() * (k + 1) / n; ++p) {
      bool any = false;
      for (std::size_t s = 0; s < n; ++s) any = any || !state[s].filed[p].empty();
      if (!any) continue;
      swept += parts[p].sweep();
      for (std::size_t s = 0; s < n; ++s) {
        foreachfiled(state[s].filed[p], [&](std::uint64_t hash, std::string_view word) {
          parts[p].inserthashed(word, hash);
        });
      }
    }
    if (!meet->attend()) throw calledoff();
    for (filebox& filed : state[k].filed) filed.clear();
    state[k].filedbytes = 0;
    return last;
  };

  const auto work = [&](int t) {
    threadstate& mine = state[static_cast<std::size_t>(t)];
    try {
      const auto onwords = [&](const std::string_view* batch, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
          const std::string_view word = batch[i];
          // The words no set takes are not filed either.
          if (!wordset::takes(word)) continue;
          const std::uint64_t hash = key.hash(word);
          mine.filedbytes += file(mine.filed[wordcount::partitionof(hash)], hash, word);
        }
      };
      const auto onblock = [&](std::size_t got) {
        const std::uintmax_t sofar = done += got;
        if (t == 0 && onprogress) onprogress(sofar);
        if (mine.filedbytes >= roundbytes) round(t);
      };
      // A thread that could not be started leaves its parts to the others.
      for (int part = t; part < wanted; part += running) {
        std::istream& in = *streams[static_cast<std::size_t>(part)];
        errno = 0;
        mine.tokens += scanstream(
            in, cuts[static_cast<std::size_t>(part) + 1] - cuts[static_cast<std::size_t>(part)],
            part == 0, mine.found, onwords, onblock);
        if (in.bad() && mine.reason.empty())
          mine.reason = systemreason("the file could not be read");
      }
      ++finished;
      while (!round(t)) {
      }
    } catch (const calledoff&) {
    } catch (...) {
      mine.failure = std::current_exception();
      meet->calloff();
    }
  };

  try {
    for (int t = 1; t < wanted; ++t) {
      helpers.emplace_back([&, t] {
        std::unique_lock<std::mutex> lock(gatemutex);
        gate.wait(lock, [&] { return running > 0; });
        const bool mine = t < running;
        lock.unlock();
        if (mine) work(t);
      });
    }
  } catch (const std::system_error&) {
    // No more threads to be had: those that are share the parts.
  } catch (...) {
    {
      const std::lock_guard<std::mutex> lock(gatemutex);
      running = 1;
    }
    gate.notify_all();
    for (std::thread& helper : helpers) helper.join();
    throw;
  }
  {
    const std::lock_guard<std::mutex> lock(gatemutex);
    running = 1 + static_cast<int>(helpers.size());
    meet = std::make_unique<meeting>(running);
  }
  gate.notify_all();
  work(0);
  for (std::thread& helper : helpers) helper.join();

  std::int64_t tokens = 0;
  for (threadstate& s : state) {
    if (s.failure) std::rethrow_exception(s.failure);
  }
  for (threadstate& s : state) {
    if (!s.reason.empty()) {
      *err = s.reason;
      return -1;
    }
    tokens += s.tokens;
    words.found += s.found;
  }
  return tokens;
}

// A run's words: one set until a big file comes, partitions after.

void wordcount::insertmany(const std::string_view* words, std::size_t count) {
  if (parts_.empty()) return one_.insertmany(words, count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::string_view word = words[k];
    if (!wordset::takes(word)) continue;
    const std::uint64_t hash = key().hash(word);
    parts_[partitionof(hash)].inserthashed(word, hash);
  }
}

void wordcount::merge(wordcount&& other) {
  found += other.found;
  other.found = 0;
  if (parts_.empty() && other.parts_.empty()) return one_.merge(std::move(other.one_));
  // Partitions on either side: keep one side's, and every word of the other
  // goes to its partition.
  if (parts_.empty()) {
    std::swap(one_, other.one_);
    std::swap(parts_, other.parts_);
  }
  for (wordset& part : other.parts_) {
    const sortedwords words = part.takeordered(1);
    insertmany(words.words().data(), words.words().size());
  }
  other.parts_.clear();
  const sortedwords rest = other.one_.takeordered(1);
  insertmany(rest.words().data(), rest.words().size());
}

std::int64_t wordcount::size() const {
  std::int64_t total = one_.size();
  for (const wordset& part : parts_) total += part.size();
  return total;
}

sortedwords wordcount::takeordered(int threads) {
  if (parts_.empty()) return one_.takeordered(threads);
  sortedwords sorted = ::takeordered(parts_.data(), parts_.size(), threads);
  parts_.clear();
  return sorted;
}

std::vector<wordset>& wordcount::partitions() {
  if (!parts_.empty()) return parts_;
  parts_.reserve(partitioncount);
  // Small beginnings: most of the partitions' memory comes with their words.
  for (std::size_t p = 0; p < partitioncount; ++p) parts_.emplace_back(key(), 1 << 10, 1 << 12);
  const sortedwords words = one_.takeordered(1);
  one_ = wordset(key(), 16, 1 << 12);
  insertmany(words.words().data(), words.words().size());
  return parts_;
}
