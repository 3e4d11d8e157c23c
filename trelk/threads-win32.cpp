// The helpers of a team on Windows: std::thread's, on stacks of the size
// the exe states (reserved, and taken page by page as they are used), and as
// many as there are cores: Windows sets no limit that a thread's reserved
// address space counts against.

#include <thread>
#include <utility>

#include "threads.h"

int threadsthatfit(int cores) { return cores; }

struct teamthread::running {
  std::thread thread;
};

teamthread::teamthread(std::function<void()> work, int)
    : running_(new running{std::thread(std::move(work))}) {}

teamthread::teamthread(teamthread&& other) noexcept = default;

teamthread::~teamthread() {
  if (running_ && running_->thread.joinable()) join();
}

void teamthread::join() { running_->thread.join(); }
