// The helpers of a team on POSIX: threads on small stacks, and no more of
// them than an address-space limit leaves room for.

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "threads.h"
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The address space the process may hold, or 0 for no limit.
std::size_t addresslimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::size_t>(limit.rlim_cur);
}

// glibc's allocator gives threads arenas of their own, and each arena
// reserves 64 MiB of address space at once (twice that while it is made),
// most of it never used: under a limit, the arenas of a few threads take
// more than the run's words. There every thread shares the one arena that
// a run on one thread uses. Set as the first helper starts, while no other
// thread can allocate.
void arenasfor(std::size_t limit) {
#if defined(__GLIBC__)
  if (limit != 0) mallopt(M_ARENA_MAX, 1);  // NOLINT(concurrency-mt-unsafe): no helper yet
#else
  (void)limit;
#endif
}

void* runwork(void* work) {
  (*static_cast<std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

int threadsthatfit(int cores) {
  const std::size_t limit = addresslimit();
  if (limit == 0) return cores;
  const std::size_t helpers = limit / 8 / teamthreadbytes;
  return static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(std::max(cores, 1)), 1 + helpers));
}

struct teamthread::running {
  std::function<void()> work;
  pthread_t thread{};
  bool joined = false;
};

teamthread::teamthread(std::function<void()> work, int) : running_(new running{std::move(work)}) {
  static const bool arenasset = (arenasfor(addresslimit()), true);
  (void)arenasset;
  pthread_attr_t attributes;
  int failed = pthread_attr_init(&attributes);
  if (failed == 0) {
    failed = pthread_attr_setstacksize(&attributes, teamstackbytes);
    if (failed == 0)
      failed = pthread_create(&running_->thread, &attributes, runwork, &running_->work);
    pthread_attr_destroy(&attributes);
  }
  if (failed != 0) throw std::system_error(failed, std::generic_category(), "pthread_create");
}

teamthread::teamthread(teamthread&& other) noexcept = default;

teamthread::~teamthread() {
  if (running_ && !running_->joined) join();
}

void teamthread::join() {
  pthread_join(running_->thread, nullptr);
  running_->joined = true;
}
