// Input files on POSIX: the name walked as the save walks it (namewalk.h),
// openat(O_NONBLOCK | O_NOFOLLOW) and fstat, then pread; fstat again at the
// end of the read.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "bytesource.h"
#include "namewalk.h"
#include "systemreason.h"

namespace {

// The size and modification time the open saw.
struct stamp {
  off_t size;
  timespec modified;
};

stamp stampof(const struct stat& st) { return {st.st_size, st.st_mtim}; }

class posixfile : public inputfile {
 public:
  posixfile(int fd, stamp opened) : fd_(fd), opened_(opened) {}
  posixfile(const posixfile&) = delete;
  posixfile& operator=(const posixfile&) = delete;
  ~posixfile() override { close(fd_); }

  std::uint64_t size() const override { return static_cast<std::uint64_t>(opened_.size); }

  bool asopened() const override {
    struct stat st;
    if (fstat(fd_, &st) != 0) return false;
    const stamp now = stampof(st);
    return now.size == opened_.size && now.modified.tv_sec == opened_.modified.tv_sec &&
           now.modified.tv_nsec == opened_.modified.tv_nsec;
  }

  readcount readonce(std::uint64_t offset, char* to, std::size_t room) const override {
    for (;;) {
      const ssize_t n = pread(fd_, to, room, static_cast<off_t>(offset));
      if (n >= 0) return {static_cast<std::size_t>(n), {}};
      if (errno != EINTR) return {0, systemreason(errno)};
    }
  }

 private:
  int fd_;
  stamp opened_;
};

}  // namespace

openresult openinput(const std::filesystem::path& name, std::unique_ptr<inputfile>* file,
                     std::string* err) {
  // The name followed as the save follows it: another user's link in a
  // shared folder could otherwise have the runner read, and list where
  // others may read it, a file that only the runner may read.
  descriptor folder;
  std::filesystem::path target;
  int error = 0;
  switch (walkname(name, &folder, &target, &error)) {
    case walkresult::found:
      break;
    case walkresult::refused:
      *err = std::string(foreignlink);
      return openresult::failed;
    case walkresult::failed:
      if (error == ENOENT || error == ENOTDIR || error == EISDIR) return openresult::missing;
      *err = systemreason(error);
      return openresult::failed;
  }
  const std::string last = target.filename().native();
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer, with no
  // word on the screen. It changes nothing for a plain file. O_NOFOLLOW: a
  // link put at the name since the walk looked is not followed unchecked.
  const int fd =
      openat(folder.get(), last.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = errno;
    if (error == ENOENT || error == ENOTDIR) return openresult::missing;
    // A socket, or a device without its driver, is there but never opens
    // ("No such device or address"): it is no plain file all the same.
    struct stat st;
    const bool special = error == ENXIO &&
                         fstatat(folder.get(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                         !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    *err = special ? std::string(notplainfile) : systemreason(error);
    return openresult::failed;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *err = systemreason(errno);
    close(fd);
    return openresult::failed;
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    return openresult::missing;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    *err = std::string(notplainfile);
    return openresult::failed;
  }
  *file = std::make_unique<posixfile>(fd, stampof(st));
  return openresult::opened;
}
