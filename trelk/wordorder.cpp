// The order of the words: the words of many sets at once, put in buckets by
// their first byte or two, each bucket sorted where it lies (bucketsort.h);
// shared among threads, a bucket too big for one among them all.

#include "wordorder.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "bucketsort.h"
#include "memloads.h"
#include "threads.h"
#include "wordrecord.h"
#include "wordset.h"

namespace {

// True when the list is in strictly ascending byte order: sorted, and no
// word twice.
[[maybe_unused]] bool ascending(const sortedwords& sorted) {
  for (std::size_t i = 1; i < static_cast<std::size_t>(sorted.size()); ++i) {
    if (!(sorted[i - 1] < sorted[i])) return false;
  }
  return true;
}

// The buckets of the words by their first byte, or by their first two
// bytes: the second 1 to 256, or 0 for a word of one byte, which comes
// first. A bucket of two bytes too big for one thread may be split by the
// third byte in the same way, so that the threads share it from the start.
class bucketing {
 public:
  // By the first `bytes` bytes, 1 or 2.
  explicit bucketing(std::size_t bytes) : bytes_(bytes), first_(bytes == 1 ? 256 : 256 * 257) {}

  std::size_t count() const { return starts_.empty() ? first_ : starts_.back(); }
  // The buckets before refine splits any.
  std::size_t firstcount() const { return first_; }
  // The bytes that the words of bucket `b` share.
  std::size_t bytes(std::size_t b) const { return shared_.empty() ? bytes_ : shared_[b]; }
  std::size_t of(const char* record) const {
    const std::string_view word = wordrecord::wordat(record);
    const std::size_t first = static_cast<unsigned char>(word[0]);
    if (bytes_ == 1) return first;
    const std::size_t b = first * 257 + digit(word, 1);
    if (starts_.empty() || starts_[b + 1] - starts_[b] == 1)
      return starts_.empty() ? b : starts_[b];
    return starts_[b] + digit(word, 2);
  }
  // Splits each bucket `b` of two bytes for which `split[b]` by its third
  // byte.
  void refine(const std::vector<char>& split) {
    starts_.assign(first_ + 1, 0);
    shared_.clear();
    for (std::size_t b = 0; b < first_; ++b) {
      const std::size_t parts = split[b] != 0 ? 257 : 1;
      starts_[b + 1] = starts_[b] + parts;
      // The word that ends after two bytes, alone in its part, shares them.
      shared_.push_back(bytes_);
      shared_.insert(shared_.end(), parts - 1, bytes_ + 1);
    }
  }

 private:
  // Byte `k` of `word`, 1 to 256, or 0 past its end.
  static std::size_t digit(std::string_view word, std::size_t k) {
    return word.size() > k ? static_cast<unsigned char>(word[k]) + std::size_t{1} : 0;
  }

  std::size_t bytes_, first_;
  // Once refined: the first bucket of each bucket of two bytes, and the
  // bytes that each bucket's words share.
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> shared_;
};

// The sort's work, shared among its threads: the runs of buckets, taken in
// turn, and the buckets too big for one thread: each is spread, its words
// counted a slice on each thread, and its parts handed to all.
class sortjobs {
 public:
  // For `runs` runs, sharing each bucket of more than `alone` words.
  sortjobs(std::size_t runs, std::size_t alone) : runs_(runs), alone_(alone) {}

  // A bucket being spread: its slices, counted on any threads, and the
  // count of them not done yet. The thread that counts the last moves the
  // words and hands out the parts.
  struct spreading {
    bucketspread spread;
    std::size_t n;
    std::vector<std::vector<std::size_t>> counts;
    std::size_t left;
  };

  // A run, a part of a bucket, or a slice of a bucket being spread.
  struct job {
    std::size_t run = 0;
    bucketpart part{};
    std::shared_ptr<spreading> of;
    std::size_t slice = 0;
  };

  // Takes the next job: a slice first, then a part, then the next run;
  // waits while none is left but another thread may still hand some over.
  // False when all are done.
  bool take(job& next) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!slices_.empty()) {
        next = slices_.back();
        slices_.pop_back();
      } else if (!parts_.empty()) {
        next = {runs_, parts_.back(), nullptr, 0};
        parts_.pop_back();
      } else if (nextrun_ < runs_) {
        next = {nextrun_++, {}, nullptr, 0};
      } else if (busy_ > 0) {
        changed_.wait(lock);
        continue;
      } else {
        return false;
      }
      ++busy_;
      return true;
    }
  }

  // Ends a job taken, however it ends (memory running out among them).
  class finish {
   public:
    explicit finish(sortjobs& of) : of_(of) {}
    ~finish() {
      const std::lock_guard<std::mutex> lock(of_.mutex_);
      if (--of_.busy_ == 0) of_.changed_.notify_all();
    }
    finish(const finish&) = delete;
    finish& operator=(const finish&) = delete;

   private:
    sortjobs& of_;
  };

  // Does a job that is no run: sorts a part, or counts a slice.
  void work(const job& taken, sortbuffers& buffers) {
    if (!taken.of) {
      sort(taken.part, buffers);
      return;
    }
    spreading& s = *taken.of;
    const std::size_t slices = s.counts.size();
    s.spread.count(shareof(s.n, static_cast<int>(taken.slice), static_cast<int>(slices)),
                   shareof(s.n, static_cast<int>(taken.slice) + 1, static_cast<int>(slices)),
                   s.counts[taken.slice]);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (--s.left > 0) return;
    }
    std::vector<std::size_t> total(s.spread.groups());
    for (const std::vector<std::size_t>& counts : s.counts) {
      for (std::size_t g = 0; g < total.size(); ++g) total[g] += counts[g];
    }
    handout(s.spread.spread(total));
  }

  // Sorts a bucket, or part of one, on this thread; one too big to sort
  // alone is spread, its slices counted on every thread.
  void sort(const bucketpart& part, sortbuffers& buffers) {
    if (part.n <= alone_) {
      sortbucket(part.words, part.n, part.depth, buffers);
      return;
    }
    const std::size_t slices = std::max<std::size_t>(1, part.n / slicewords);
    const std::shared_ptr<spreading> s(
        new spreading{bucketspread(part.words, part.n, part.depth), part.n,
                      std::vector<std::vector<std::size_t>>(slices), slices});
    const std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t k = 0; k < slices; ++k) slices_.push_back({runs_, {}, s, k});
    changed_.notify_all();
  }

 private:
  // The words of a slice: enough that counting it costs more than taking it.
  static constexpr std::size_t slicewords = std::size_t{1} << 17;

  // Hands out the parts of a spread, the biggest to be taken first.
  void handout(std::vector<bucketpart> parts) {
    std::sort(parts.begin(), parts.end(),
              [](const bucketpart& a, const bucketpart& b) { return a.n < b.n; });
    const std::lock_guard<std::mutex> lock(mutex_);
    parts_.insert(parts_.end(), parts.begin(), parts.end());
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<job> slices_;
  std::vector<bucketpart> parts_;
  std::size_t runs_, nextrun_ = 0;
  std::size_t alone_;
  int busy_ = 0;
};

}  // namespace

sortedwords takeordered(wordset* sets, std::size_t count, int threads) {
  threads = std::max(threads, 1);
  std::size_t total = 0;
  for (std::size_t s = 0; s < count; ++s) total += static_cast<std::size_t>(sets[s].size());
  // A small vocabulary is gathered and sorted on this thread alone.
  const int sorters = total < parallelsortwords ? 1 : threads;
  const int gatherers = static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(sorters), std::max<std::size_t>(count, 1)));
  bucketing buckets(sorters == 1 ? 1 : 2);
  std::size_t bucketcount = buckets.count();
  // The buckets in runs of about a share of the words (below); a bucket of
  // twice that, or more, is shared among the sorters.
  constexpr std::size_t runsasorter = 16;
  const std::size_t runlength =
      std::max<std::size_t>(1, total / (runsasorter * static_cast<std::size_t>(sorters)));
  const std::size_t alone = sorters == 1 ? total : std::max(keysortwords, 2 * runlength);
  // The buckets of two bytes that hold more: split by their third byte.
  std::vector<char> split(sorters == 1 ? 0 : buckets.firstcount());
  // The words go into the list in buckets (a set holds no empty word). Each
  // gatherer first counts its sets' words by bucket, once their tables are
  // let go, so that the list takes the tables' room; then, with the same
  // sets, puts each word's record in its place. A gatherer's count of its
  // words by bucket, and then where the next of them goes in the list.
  std::vector<std::vector<std::size_t>> cursors(static_cast<std::size_t>(gatherers));
  // Bucket b is [first[b], first[b + 1]).
  std::vector<std::size_t> first(bucketcount + 1);
  // The words of the buckets of each gatherer's share of them, counted
  // apart and then added up, so that the places are worked out on every
  // gatherer at once.
  std::vector<std::size_t> runwords(static_cast<std::size_t>(gatherers) + 1);
  sortedwords sorted;
  std::vector<std::vector<std::unique_ptr<char[]>>> storage(count);
  std::atomic<bool> splitting{false};
  runteam(gatherers, [&](int t, team& members) {
    const std::size_t from = shareof(count, t, members.size());
    const std::size_t to = shareof(count, t + 1, members.size());
    std::vector<std::size_t>& at = cursors[static_cast<std::size_t>(t)];
    at.assign(bucketcount, 0);
    for (std::size_t s = from; s < to; ++s) {
      // An empty set (most of a small file's partitions) has nothing to
      // give or let go.
      if (sets[s].size() == 0) continue;
      sets[s].droptable();
      sets[s].foreachrecord([&](const char* record) { ++at[buckets.of(record)]; });
    }
    members.meet();
    if (!split.empty()) {
      bool any = false;
      for (std::size_t b = shareof(split.size(), t, members.size());
           b < shareof(split.size(), t + 1, members.size()); ++b) {
        std::size_t words = 0;
        for (int m = 0; m < members.size(); ++m) words += cursors[static_cast<std::size_t>(m)][b];
        split[b] = words > alone ? 1 : 0;
        any = any || words > alone;
      }
      if (any) splitting = true;
      members.meet();
      if (splitting) {
        if (t == 0) {
          buckets.refine(split);
          bucketcount = buckets.count();
          first.assign(bucketcount + 1, 0);
        }
        members.meet();
        // Counted again, by the buckets as split.
        at.assign(bucketcount, 0);
        for (std::size_t s = from; s < to; ++s) {
          sets[s].foreachrecord([&](const char* record) { ++at[buckets.of(record)]; });
        }
        members.meet();
      }
    }
    // Member m's words of bucket b go from cursors[m][b] on, counted here
    // from the start of this member's run of buckets.
    const std::size_t firstbucket = shareof(bucketcount, t, members.size());
    const std::size_t endbucket = shareof(bucketcount, t + 1, members.size());
    std::size_t next = 0;
    for (std::size_t b = firstbucket; b < endbucket; ++b) {
      first[b] = next;
      for (int m = 0; m < members.size(); ++m) {
        std::size_t& counted = cursors[static_cast<std::size_t>(m)][b];
        const std::size_t words = counted;
        counted = next;
        next += words;
      }
    }
    runwords[static_cast<std::size_t>(t) + 1] = next;
    members.meet();
    if (t == 0) {
      for (int m = 1; m <= members.size(); ++m) {
        runwords[static_cast<std::size_t>(m)] += runwords[static_cast<std::size_t>(m) - 1];
      }
      assert(runwords[static_cast<std::size_t>(members.size())] == total);
      first[bucketcount] = total;
      // The tables just let go and the reader's parcels, handed back: the
      // list takes their room instead of as much again.
      memloads::handback();
      // Never of size 0, so that the list always has an array to point into.
      sorted.records_.reset(new const char*[std::max<std::size_t>(total, 1)]);
      sorted.count_ = total;
#ifndef NDEBUG
      std::fill(sorted.records_.get(), sorted.records_.get() + total, nullptr);
#endif
    }
    members.meet();
    const std::size_t base = runwords[static_cast<std::size_t>(t)];
    for (std::size_t b = firstbucket; b < endbucket; ++b) {
      first[b] += base;
      for (int m = 0; m < members.size(); ++m) cursors[static_cast<std::size_t>(m)][b] += base;
    }
    members.meet();
    for (std::size_t s = from; s < to; ++s) {
      if (sets[s].size() == 0) continue;
      sets[s].foreachrecord(
          [&](const char* record) { sorted.records_[at[buckets.of(record)]++] = record; });
      storage[s] = sets[s].release();
    }
  });
  // Every place holds a record: the gatherers' counts and the places they
  // then filled agree.
  assert(std::find(sorted.records_.get(), sorted.records_.get() + total, nullptr) ==
         sorted.records_.get() + total);
  for (auto& chunks : storage) {
    for (auto& chunk : chunks) sorted.storage_.push_back(std::move(chunk));
  }
  // The buckets in runs of about a share of the words, the runs of most
  // words first, taken in turn: a sorter that drew easy runs takes more, a
  // bucket far bigger than a run (a beginning that many words share) is
  // begun at once rather than last, and the last runs are short.
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // [first bucket, end)
  for (std::size_t b = 0; b < bucketcount;) {
    // The run ends where its words reach runlength, after one bucket at
    // least.
    const auto reach = std::lower_bound(first.begin() + static_cast<std::ptrdiff_t>(b) + 1,
                                        first.end(), first[b] + runlength);
    const std::size_t end = std::min(static_cast<std::size_t>(reach - first.begin()), bucketcount);
    runs.emplace_back(b, end);
    b = end;
  }
  const auto words = [&](const std::pair<std::size_t, std::size_t>& run) {
    return first[run.second] - first[run.first];
  };
  std::stable_sort(runs.begin(), runs.end(),
                   [&](const auto& a, const auto& b) { return words(a) > words(b); });
  sortjobs jobs(runs.size(), alone);
  runteam(sorters, [&](int, team&) {
    sortbuffers buffers;
    for (sortjobs::job job; jobs.take(job);) {
      const sortjobs::finish finished(jobs);
      if (job.run < runs.size()) {
        for (std::size_t b = runs[job.run].first; b < runs[job.run].second; ++b) {
          jobs.sort({sorted.records_.get() + first[b], first[b + 1] - first[b], buckets.bytes(b)},
                    buffers);
        }
      } else {
        jobs.work(job, buffers);
      }
    }
  });
  assert(ascending(sorted));
  return sorted;
}
