// Work shared among threads: how many the machine has, and one way to run a
// team of them. No other place in the program starts a thread.
#ifndef TRELK_THREADS_H
#define TRELK_THREADS_H

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>
#if defined(__linux__)
#include <sched.h>
#endif

// The threads that the process may hold beside this one, of the `cores`
// it would start: all of them, unless an address-space limit (RLIMIT_AS)
// is set, when the helpers' own memory (teamthreadbytes each) may take no
// more than an eighth of it, so that a run that fits on one thread fits on
// as many as are started (threads-posix.cpp; threads-win32.cpp).
int threadsthatfit(int cores);

// The threads worth starting on this machine: one a core that the process
// may run on, as many as fit (threadsthatfit). Reading and sorting share
// their work out evenly, and the parcels of a reading take a share of the
// run's memory rather than a sum that grows with the threads (wordstore.h),
// so every core pays; threads beyond the cores the process is given
// (taskset, a container's share) would only wait for one another.
inline int machinethreads() {
  unsigned cores = std::thread::hardware_concurrency();
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const auto given = static_cast<unsigned>(CPU_COUNT(&allowed));
    // A count of 0 is a system that could not tell.
    if (cores == 0 || given < cores) cores = given;
  }
#endif
  return threadsthatfit(static_cast<int>(std::max(cores, 1u)));
}

// The stack of a helper of a team: its work (reading, sorting, writing)
// keeps its buffers on the heap and nests little.
inline constexpr std::size_t teamstackbytes = std::size_t{1} << 20;
// What a helper costs the process beyond its work's share, at most: its
// stack, its own part of a reading's parcels (2 MiB and a quarter more,
// wordstore.h), its blocks, and its buffers for sorting (some 2.5 MiB,
// bucketsort.h).
inline constexpr std::size_t teamthreadbytes = std::size_t{6} << 20;
// A helper of a team: a thread on a stack of teamstackbytes, not the
// system's default (8 MiB on Linux, all of it address space that a limit
// counts). On Windows, std::thread's own (threads-win32.cpp).
class teamthread {
 public:
  template <class Work, class = std::enable_if_t<!std::is_same_v<std::decay_t<Work>, teamthread>>>
  explicit teamthread(Work&& work)
      : teamthread(std::function<void()>(std::forward<Work>(work)), 0) {}
  ~teamthread();
  teamthread(teamthread&& other) noexcept;
  teamthread& operator=(teamthread&&) = delete;
  teamthread(const teamthread&) = delete;
  teamthread& operator=(const teamthread&) = delete;
  // Waits until the work is done.
  void join();

 private:
  // Starts `work`; throws std::system_error when the system starts no
  // more threads.
  teamthread(std::function<void()> work, int);
  struct running;
  std::unique_ptr<running> running_;
};

// The bytes of one cache line. What a thread writes as it works (a
// counter, a parcel, a table) starts a line of its own: a line that two
// threads write by turns moves between their cores on every write, and a
// thread parcelling every token of a book then waits on each one.
inline constexpr std::size_t cachelinebytes = 64;

// Runs `work` on a team of threads, as defined below. The helpers are
// `Thread`s: teamthreads, or in tests a stand-in refused when the test says.
template <class Thread = teamthread, class Work>
void runteam(int wanted, const Work& work);

// The threads that share one piece of work: how many they are, and a place
// where they wait for one another as often as they like.
class team {
 public:
  int size() const { return size_; }

  // Waits until every member has come. When a member has failed, the others
  // are let go at once: meet() then leaves their work with an exception that
  // runteam catches, so that no one waits for a member that will never come.
  void meet() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (off_) throw calledoff();
    const std::uint64_t generation = generation_;
    if (++arrived_ == size_) {
      arrived_ = 0;
      ++generation_;
      changed_.notify_all();
      return;
    }
    changed_.wait(lock, [&] { return generation_ != generation || off_; });
    if (generation_ == generation) throw calledoff();
  }

 private:
  template <class Thread, class Work>
  friend void runteam(int wanted, const Work& work);
  struct calledoff {};

  void calloff() {
    const std::lock_guard<std::mutex> lock(mutex_);
    off_ = true;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int size_ = 0;  // 0 until every member that could be started is
  int arrived_ = 0;
  std::uint64_t generation_ = 0;
  bool off_ = false;
};

// Runs `work(t, members)` on a team of up to `wanted` threads: this one and
// as many more as the system will start (a process limit may allow fewer).
// Every member knows the team's size before it begins, so the work is shared
// among those that are there. An exception on any member (memory running
// out) calls the team's meetings off and is rethrown here once every member
// has finished.
template <class Thread, class Work>
void runteam(int wanted, const Work& work) {
  team members;
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(std::max(wanted, 1)));
  const auto run = [&](int t) {
    try {
      work(t, members);
    } catch (const team::calledoff&) {
      // Another member failed; its failure is the one to report.
    } catch (...) {
      failures[static_cast<std::size_t>(t)] = std::current_exception();
      members.calloff();
    }
  };
  std::vector<Thread> helpers;
  // The helpers wait at this gate until the team's size is known.
  const auto open = [&](int size) {
    const std::lock_guard<std::mutex> lock(members.mutex_);
    members.size_ = size;
    members.changed_.notify_all();
  };
  try {
    for (int t = 1; t < wanted; ++t) {
      helpers.emplace_back([&, t] {
        std::unique_lock<std::mutex> lock(members.mutex_);
        members.changed_.wait(lock, [&] { return members.size_ > 0; });
        const bool member = t < members.size_;
        lock.unlock();
        if (member) run(t);
      });
    }
  } catch (const std::system_error&) {
    // No more threads to be had: the team is those that are.
  } catch (...) {
    members.calloff();
    open(1);
    for (Thread& helper : helpers) helper.join();
    throw;
  }
  open(1 + static_cast<int>(helpers.size()));
  run(0);
  for (Thread& helper : helpers) helper.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// The start of member `t`'s share of `n` things, among `size` members.
inline std::size_t shareof(std::size_t n, int t, int size) {
  return n * static_cast<std::size_t>(t) / static_cast<std::size_t>(size);
}

#endif  // TRELK_THREADS_H
