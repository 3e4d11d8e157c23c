// Work shared among threads: how many the machine has, and running a piece
// of work on each.
#ifndef TRELK_THREADS_H
#define TRELK_THREADS_H

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

// The threads worth starting on this machine: one a core, at most eight
// (beyond that, memory bandwidth, not cores, limits the work here).
inline int machinethreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 8u));
}

// Runs `work(i)` for each i from 0 to count - 1, each on a thread of its
// own: this one and count - 1 more. Pieces whose thread cannot be started
// (a process limit) run here, after this thread's own. An exception on any
// thread (memory running out) is rethrown here once every thread is done.
template <class Work>
void onthreads(int count, const Work& work) {
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(std::max(count, 1)));
  std::vector<std::thread> helpers;
  int started = 1;
  const auto run = [&](int i) {
    try {
      work(i);
    } catch (...) {
      failures[static_cast<std::size_t>(i)] = std::current_exception();
    }
  };
  try {
    for (; started < count; ++started) helpers.emplace_back(run, started);
  } catch (const std::system_error&) {
    // No more threads to be had: the rest runs here.
  } catch (...) {
    for (std::thread& helper : helpers) helper.join();
    throw;
  }
  run(0);
  for (int i = started; i < count; ++i) run(i);
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

#endif  // TRELK_THREADS_H
