// The team of threads: its members meet, the team is the threads that the
// system starts, and a member's failure reaches the caller without leaving
// anyone waiting.

#include "threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>
#if defined(__linux__)
#include <sched.h>
#endif

namespace {

// A std::thread that starts while `startable` allows; then it is refused as
// the system refuses a thread (a process limit), or as memory running out
// refuses it when `nomemory`.
class scarcethread {
 public:
  static inline int startable = 0;
  static inline bool nomemory = false;

  template <class F>
  explicit scarcethread(F&& f) {
    if (startable == 0) {
      if (nomemory) throw std::bad_alloc();
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    --startable;
    thread_ = std::thread(std::forward<F>(f));
  }
  void join() { thread_.join(); }

 private:
  std::thread thread_;
};

struct memberfailed {
  int member;
};

TEST(Runteam, TheTeamIsTheThreadsThatStartAndAFailureCallsItOff) {
  struct teamcase {
    const char* name;
    int wanted;
    int startable;  // helpers the system starts
    bool nomemory;  // then memory runs out instead of threads
    int failing;    // the member that throws, or -1
    int failsat;    // the meeting it throws before
    int size;       // the team that runs; 0: none
    const char* thrown;
  };
  constexpr int meetings = 3;
  const teamcase cases[] = {
      {"every thread starts", 4, 8, false, -1, 0, 4, ""},
      {"one asked", 1, 8, false, -1, 0, 1, ""},
      {"none asked: this thread alone", 0, 8, false, -1, 0, 1, ""},
      {"no thread to be had", 4, 0, false, -1, 0, 1, ""},
      {"fewer threads than asked", 8, 2, false, -1, 0, 3, ""},
      {"no memory to start a helper", 4, 2, true, -1, 0, 0, "bad_alloc"},
      {"this thread fails at once", 4, 8, false, 0, 0, 4, "member 0"},
      {"a helper fails after a meeting", 4, 8, false, 3, 1, 4, "member 3"},
      {"a helper fails at the last meeting", 3, 8, false, 1, 2, 3, "member 1"},
      {"a member of a smaller team fails", 8, 1, false, 1, 2, 2, "member 1"},
      {"the lone member fails", 4, 0, false, 0, 1, 1, "member 0"},
  };
  for (const teamcase& c : cases) {
    SCOPED_TRACE(c.name);
    // Again and again, for members to come to the meetings in many orders.
    for (int again = 0; again < 50; ++again) {
      scarcethread::startable = c.startable;
      scarcethread::nomemory = c.nomemory;
      // Each member writes its own place; -1 where no member ran.
      std::vector<int> sizes(static_cast<std::size_t>(std::max(c.wanted, 1)), -1);
      std::atomic<int> arrived[meetings] = {};
      std::atomic<int> passed[meetings] = {};
      std::atomic<bool> early{false};
      std::string thrown;
      try {
        runteam<scarcethread>(c.wanted, [&](int t, team& members) {
          sizes[static_cast<std::size_t>(t)] = members.size();
          for (int m = 0; m < meetings; ++m) {
            if (t == c.failing && m == c.failsat) throw memberfailed{t};
            ++arrived[m];
            members.meet();
            if (arrived[m] != members.size()) early = true;
            ++passed[m];
          }
        });
      } catch (const memberfailed& failure) {
        thrown = "member " + std::to_string(failure.member);
      } catch (const std::bad_alloc&) {
        thrown = "bad_alloc";
      }
      ASSERT_EQ(c.thrown, thrown);
      for (std::size_t t = 0; t < sizes.size(); ++t) {
        ASSERT_EQ(static_cast<int>(t) < c.size ? c.size : -1, sizes[t]) << "member " << t;
      }
      ASSERT_FALSE(early) << "a member left a meeting before every member came";
      // Nobody passes the meeting that the failing member never comes to.
      for (int m = 0; m < meetings; ++m) {
        const bool held = c.failing >= 0 && m >= c.failsat;
        ASSERT_EQ(held ? 0 : c.size, passed[m].load()) << "meeting " << m;
      }
    }
  }
}

#if defined(__linux__)
// A thread a core that the process may run on, however many: a run given
// some of the machine's cores (taskset, a container's share) starts as many
// threads as it was given, and one given every core of a big machine starts
// one a core, not some fixed most.
TEST(Machinethreads, IsTheCoresThatTheProcessMayRunOn) {
  cpu_set_t given;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof given, &given));
  std::vector<std::size_t> cores;
  for (std::size_t c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &given)) cores.push_back(c);
  }
  EXPECT_EQ(static_cast<int>(cores.size()), machinethreads());
  for (std::size_t count = 1; count <= cores.size(); ++count) {
    SCOPED_TRACE(count);
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t k = 0; k < count; ++k) CPU_SET(cores[k], &some);
    ASSERT_EQ(0, sched_setaffinity(0, sizeof some, &some));
    EXPECT_EQ(static_cast<int>(count), machinethreads());
  }
  ASSERT_EQ(0, sched_setaffinity(0, sizeof given, &given));
}
#endif

}  // namespace
