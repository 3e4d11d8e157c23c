// Consoles here deliver the bytes typed, UTF-8 on any current system: they
// are read as they are.

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console.h"

void openconsole() {}

std::ptrdiff_t writescreen(const char* data, std::size_t size) {
  const ssize_t written = write(STDOUT_FILENO, data, size);
  if (written >= 0) return written;
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    // Non-blocking and full: waits until it takes more, as a blocking
    // console would.
    pollfd screen = {STDOUT_FILENO, POLLOUT, 0};
    poll(&screen, 1, -1);
    return 0;
  }
  return errno == EINTR ? 0 : -1;
}

bool stderristerminal() { return isatty(STDERR_FILENO) != 0; }
