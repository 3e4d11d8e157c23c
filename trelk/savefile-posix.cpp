// The durable replace on POSIX: open(O_CREAT | O_EXCL | O_NOFOLLOW), flock,
// write, fdatasync, rename, fsync of the folder.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "savefile.h"

namespace {

bool fail(std::string* err) {
  *err = std::generic_category().message(errno);
  return false;
}

// The folder that holds `file`, as a name that open takes.
std::filesystem::path folderof(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

bool savetarget(const std::filesystem::path& file, std::filesystem::path* target,
                std::string* err) {
  std::filesystem::path at = file;
  // As many links as the system itself follows in one name.
  for (int links = 0; links < 40; ++links) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      // Not there (yet), or no link: this is the file. Whatever else is
      // wrong with it, the save says when it gets there.
      *target = at;
      return true;
    }
    // A link's size is its target's length, but for a few (in /proc) that
    // say 0: the buffer grows until the target fits with a byte to spare.
    std::vector<char> buffer(static_cast<std::size_t>(st.st_size) + 1);
    ssize_t size = 0;
    while ((size = readlink(at.c_str(), buffer.data(), buffer.size())) >= 0 &&
           static_cast<std::size_t>(size) == buffer.size()) {
      buffer.resize(buffer.size() * 2 + 256);
    }
    if (size < 0) return fail(err);
    // A link's relative target is taken from the link's own folder.
    at = at.parent_path() / std::string(buffer.data(), static_cast<std::size_t>(size));
  }
  errno = ELOOP;
  return fail(err);
}

bool removestale(const std::filesystem::path& temp) {
  // O_NOFOLLOW: a link is not ours, and not followed; O_NONBLOCK: a FIFO
  // planted here does not hold the run up.
  const int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  bool removed = false;
  struct stat held, named;
  // A live run holds its lock until its file has taken the list's place, so
  // a lock had at once means the run that made the file is gone. The name is
  // checked again under the lock: it must still be this very file.
  if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
      held.st_nlink == 1 && flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(temp.c_str(), &named) == 0 &&
      named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
    removed = unlink(temp.c_str()) == 0;
  }
  close(fd);
  return removed;
}

tempfile::~tempfile() {
  if (handle_ < 0) return;
  // Removed under the lock, so that no other run can take it meanwhile.
  if (!placed_) unlink(temp_.c_str());
  close(static_cast<int>(handle_));
}

tempfile::createresult tempfile::create(const std::filesystem::path& temp,
                                        const std::filesystem::path& target, std::string* err) {
  struct stat old;
  const bool hasold = stat(target.c_str(), &old) == 0;
  const mode_t mode = hasold ? (old.st_mode & 0777) : 0666;
  // O_EXCL refuses any name that is taken, a link included, dangling or not;
  // O_NOFOLLOW says so once more.
  const int fd =
      open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
  if (fd < 0) {
    if (errno == EEXIST || errno == ELOOP) return taken;
    fail(err);
    return failed;
  }
  // A cleaning run may have found the file between its creation and the
  // lock, taken it for stale and removed it: its lock held, or no name left.
  // The name is then given up, never removed here: it is no longer ours.
  struct stat st;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    return taken;
  }
  // (Where the file system has no locks, no run can tell a live file from a
  // stale one, and none is removed.)
  if (fstat(fd, &st) == 0 && st.st_nlink == 0) {
    close(fd);
    return taken;
  }
  // The umask may have cut bits from the mode; the old list's are wanted
  // exactly. Where that cannot be done (a FAT stick), the file keeps the mode
  // it was created with, which gives nobody more than the old list did.
  if (hasold) fchmod(fd, mode);
  temp_ = temp;
  target_ = target;
  handle_ = fd;
  return created;
}

bool tempfile::append(const char* data, std::size_t size, std::string* err) {
  const int fd = static_cast<int>(handle_);
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(err);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool tempfile::sync(std::string* err) {
  const int fd = static_cast<int>(handle_);
#if defined(F_FULLFSYNC)
  // macOS: fsync reaches the drive, not its platters; F_FULLFSYNC does.
  if (fcntl(fd, F_FULLFSYNC) == 0) return true;
#endif
#if defined(__linux__)
  // The data and the size it needs to be read back: all a new file needs.
  if (fdatasync(fd) != 0) return fail(err);
#else
  if (fsync(fd) != 0) return fail(err);
#endif
  return true;
}

bool tempfile::replace(std::string* err) {
  // Renamed while it is still open and locked: no cleaning run can take it
  // between its close and its rename.
  if (rename(temp_.c_str(), target_.c_str()) != 0) return fail(err);
  placed_ = true;
  // The rename is done, and the old list gone: a folder that cannot be
  // flushed can no longer make the save undone, and no message could say
  // "unchanged" any more. Its failure is passed over, as SQLite does.
  const int folder = open(folderof(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}
