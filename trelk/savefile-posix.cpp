// The durable replace on POSIX, all through the target folder's descriptor,
// under the folder's flock: openat(O_CREAT | O_EXCL | O_NOFOLLOW), flock,
// fchown, write, fdatasync, renameat, fsync of the folder.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "namewalk.h"
#include "savefile.h"
#include "systemreason.h"

namespace {

// The reason for `error` (systemreason.h); false, for a return.
bool fail(std::string* err, int error) {
  *err = systemreason(error);
  return false;
}

saveresult failure(std::string* err, int error) {
  fail(err, error);
  return saveresult::failed;
}

// Stops the save before it changes anything, with `result`; false, for a
// return.
bool stopwith(saveresult* stopped, saveresult result) {
  *stopped = result;
  return false;
}

// Stops the save as failed, for the reason `error`; false, for a return.
bool failwith(saveresult* stopped, std::string* err, int error) {
  fail(err, error);
  return stopwith(stopped, saveresult::failed);
}

// Follows `file` to the file a save replaces (walkname): sets `folder` to
// the folder that holds it, open for reading, which its flush needs, and
// `target` to its path.
bool followlinks(const std::filesystem::path& file, int* folder, std::filesystem::path* target,
                 std::string* err) {
  descriptor at;
  int error = 0;
  switch (walkname(file, &at, target, &error)) {
    case walkresult::found:
      break;
    case walkresult::refused:
      *err = foreignlink;
      return false;
    case walkresult::failed:
      return fail(err, error);
  }
  const int opened = openat(at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) return fail(err, errno);
  *folder = opened;
  return true;
}

// True when what stands at `name` in `folder` may be replaced: a plain file
// (then `exists`) or nothing. A folder, a device, a FIFO or a socket is no
// list to replace, and a link there now was put there after the links were
// followed. In a sticky folder that anyone may write (/tmp), another user's
// file is not replaced by a run of root's either, as the kernel's
// fs.protected_regular keeps root from opening it there: its owner could
// read and write the new list (other users' runs are refused the rename).
// `stopped` says which.
bool kindof(int folder, const std::filesystem::path& name, struct stat* st, bool* exists,
            saveresult* stopped, std::string* err) {
  *exists = false;
  if (fstatat(folder, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Nothing there yet: the save makes it.
    if (errno == ENOENT) return true;
    return failwith(stopped, err, errno);
  }
  if (S_ISDIR(st->st_mode)) return failwith(stopped, err, EISDIR);
  if (S_ISLNK(st->st_mode)) {
    // The walk ends at a link in /proc to a pipe or a socket (/dev/stdout's).
    struct stat to;
    const bool pipe =
        fstatat(folder, name.c_str(), &to, 0) == 0 && !S_ISREG(to.st_mode) && !S_ISDIR(to.st_mode);
    return stopwith(stopped, pipe ? saveresult::notafile : saveresult::changed);
  }
  if (!S_ISREG(st->st_mode)) return stopwith(stopped, saveresult::notafile);
  struct stat held;
  if (fstat(folder, &held) != 0) return failwith(stopped, err, errno);
  if ((held.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) && st->st_uid != geteuid() &&
      st->st_uid != held.st_uid) {
    return stopwith(stopped, saveresult::theirs);
  }
  *exists = true;
  return true;
}

// The folders whose lock this process holds, by device and inode: a second
// place in one of them (a test's live run beside a save) goes on without the
// lock rather than wait for itself for ever.
std::mutex lockedguard;
std::vector<std::pair<dev_t, ino_t>> lockedfolders;

// The device and inode of the folder open at `folder`.
bool folderkey(int folder, std::pair<dev_t, ino_t>* key) {
  struct stat st;
  if (fstat(folder, &st) != 0) return false;
  *key = {st.st_dev, st.st_ino};
  return true;
}

// Takes the save's lock on `folder`, waiting while another run holds it:
// one run at a time looks at the list, makes its file with the list's owner
// and mode, and renames it over the list, so that no run takes them from a
// file that another run's rename has just swapped in, nor finds none there
// and makes a list of its own. The lock is the folder's own flock: nothing
// is made for it, so nothing is left behind, and any run that may read the
// folder may take it, root's or not, in a sticky folder too. It goes with
// the folder's descriptor, when the run ends or is killed. False when it
// was not taken (this process holds it already, or the file system has no
// such locks: some network shares), and the save goes on without it.
bool lockfolder(int folder) {
  std::pair<dev_t, ino_t> key;
  if (!folderkey(folder, &key)) return false;
  {
    const std::lock_guard<std::mutex> guard(lockedguard);
    if (std::find(lockedfolders.begin(), lockedfolders.end(), key) != lockedfolders.end()) {
      return false;
    }
    lockedfolders.push_back(key);
  }
  int locked = -1;
  while ((locked = flock(folder, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked == 0) return true;
  const std::lock_guard<std::mutex> guard(lockedguard);
  lockedfolders.erase(std::find(lockedfolders.begin(), lockedfolders.end(), key));
  return false;
}

}  // namespace

listplace::~listplace() {
  if (folder_ < 0) return;
  std::pair<dev_t, ino_t> key;
  if (locked_ && folderkey(static_cast<int>(folder_), &key)) {
    const std::lock_guard<std::mutex> guard(lockedguard);
    lockedfolders.erase(std::remove(lockedfolders.begin(), lockedfolders.end(), key),
                        lockedfolders.end());
  }
  // The lock goes with the descriptor.
  close(static_cast<int>(folder_));
}

bool listplace::find(const std::filesystem::path& file, saveresult* stopped, std::string* err) {
  // A place is found once: a second folder would leak the first.
  assert(folder_ < 0);
  file_ = file;
  int folder = -1;
  if (!followlinks(file, &folder, &target_, err)) return stopwith(stopped, saveresult::failed);
  folder_ = folder;
  // Held until the place goes, the rename done.
  locked_ = lockfolder(folder);
  struct stat st;
  bool exists = false;
  if (!kindof(folder, target_.filename(), &st, &exists, stopped, err)) return false;
  if (!exists) return true;
  sawfile_ = true;
  device_ = static_cast<std::uint64_t>(st.st_dev);
  inode_ = static_cast<std::uint64_t>(st.st_ino);
  // Root may write any file, and the rename needs only the folder: a list
  // that nobody may write is refused here, as Windows refuses a read-only
  // one, and as opening it for writing would refuse the runner.
  if ((st.st_mode & 0222) == 0) return failwith(stopped, err, EACCES);
  if (faccessat(folder, target_.filename().c_str(), W_OK, AT_EACCESS) != 0) {
    return failwith(stopped, err, errno);
  }
  return true;
}

bool listplace::check(saveresult* stopped, std::string* err) const {
  assert(folder_ >= 0);
  std::filesystem::path now;
  int folder = -1;
  if (!followlinks(file_, &folder, &now, err)) return stopwith(stopped, saveresult::failed);
  // The same folder by the same name: one moved or swapped meanwhile would
  // take the list where the screen does not say.
  const descriptor named(folder);
  struct stat found, held;
  if (now != target_ || fstat(named.get(), &found) != 0 ||
      fstat(static_cast<int>(folder_), &held) != 0 || found.st_dev != held.st_dev ||
      found.st_ino != held.st_ino) {
    return stopwith(stopped, saveresult::changed);
  }
  struct stat st;
  bool exists = false;
  return kindof(static_cast<int>(folder_), target_.filename(), &st, &exists, stopped, err);
}

bool removestale(const listplace& place, const std::filesystem::path& name) {
  const int folder = static_cast<int>(place.folder_);
  struct stat named;
  // Only a plain file is even opened: no device node planted here is.
  if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) {
    return false;
  }
  // Whoever's it is: a killed run's file is the list's owner's (root saving a
  // user's list), or another user's in a shared folder. The folder says
  // whether we may remove it. Open for writing, if it may be: on NFS an
  // exclusive flock needs that. A file the runner may only write (a killed
  // save over a list of mode 200) or only read is still locked, which does
  // on a local disk; one the runner may not open at all cannot be told from
  // a live run's, and stays. O_NOFOLLOW: a link is not ours, and not
  // followed; O_NONBLOCK: a FIFO swapped in meanwhile does not hold the run
  // up.
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = -1;
  for (const int access : {O_RDWR, O_WRONLY, O_RDONLY}) {
    fd = openat(folder, name.c_str(), access | flags);
    if (fd >= 0 || errno != EACCES) break;
  }
  if (fd < 0) return false;
  bool removed = false;
  struct stat held;
  // A live run holds its lock until its file has taken the list's place, so
  // a lock had at once means the run that made the file is gone. The name is
  // checked again under the lock: it must still be this very file.
  if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_nlink == 1 &&
      flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
    removed = unlinkat(folder, name.c_str(), 0) == 0;
  }
  close(fd);
  return removed;
}

tempfile::~tempfile() {
  if (handle_ < 0) return;
  // Removed under the lock, so that no other run can take it meanwhile.
  if (!placed_) unlinkat(static_cast<int>(place_->folder_), name_.c_str(), 0);
  close(static_cast<int>(handle_));
}

tempfile::createresult tempfile::create(const listplace& place, const std::filesystem::path& name,
                                        std::string* err) {
  // One file an object, in a place that was found.
  assert(handle_ < 0 && place.folder_ >= 0);
  const int folder = static_cast<int>(place.folder_);
  // The owner and mode come only from the list that find saw: the name
  // looked at again without following a link, and the very same file. What
  // stands there now may have been put there since (in a folder that others
  // may write, a link to a file of theirs): taking its owner and mode would
  // hand the new list to whoever put it there. The list is then the
  // runner's, as any new file.
  struct stat old;
  const bool hasold =
      place.sawfile_ &&
      fstatat(folder, place.target_.filename().c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(old.st_mode) && static_cast<std::uint64_t>(old.st_dev) == place.device_ &&
      static_cast<std::uint64_t>(old.st_ino) == place.inode_;
  const mode_t mode = hasold ? (old.st_mode & 0777) : 0666;
  // O_EXCL refuses any name that is taken, a link included, dangling or not;
  // O_NOFOLLOW says so once more.
  const int fd = openat(folder, name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
  if (fd < 0) {
    if (errno == EEXIST || errno == ELOOP) return taken;
    fail(err, errno);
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
  if (hasold) {
    // The old list's owner and group: root may give both (a user's list
    // saved with sudo stays the user's), anyone else only a group of their
    // own (a list in a shared folder stays the group's). Where neither is
    // allowed the new list is the runner's, as any new file would be. First,
    // since a change of owner may clear mode bits.
    if (fchown(fd, old.st_uid, old.st_gid) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Nothing more to try.
    }
    // The umask may have cut bits from the mode; the old list's are wanted
    // exactly. Where that cannot be done (a FAT stick), the file keeps the
    // mode it was created with, which gives nobody more than the old list
    // did.
    fchmod(fd, mode);
  }
  place_ = &place;
  name_ = name;
  handle_ = fd;
  return created;
}

bool tempfile::append(const char* data, std::size_t size, std::string* err) {
  assert(handle_ >= 0);
  const int fd = static_cast<int>(handle_);
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(err, errno);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void tempfile::startwriteback() {
  assert(handle_ >= 0);
#if defined(__linux__)
  // Only a hint: sync still decides, so a refusal here changes nothing.
  sync_file_range(static_cast<int>(handle_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool tempfile::sync(std::string* err) {
  assert(handle_ >= 0);
  const int fd = static_cast<int>(handle_);
#if defined(F_FULLFSYNC)
  // macOS: fsync reaches the drive, not its platters; F_FULLFSYNC does.
  if (fcntl(fd, F_FULLFSYNC) == 0) return true;
#endif
#if defined(__linux__)
  // The data and the size it needs to be read back: all a new file needs.
  if (fdatasync(fd) != 0) return fail(err, errno);
#else
  if (fsync(fd) != 0) return fail(err, errno);
#endif
  return true;
}

saveresult tempfile::replace(std::string* err) {
  // The name may have been made to lead elsewhere since the save began (a
  // file made a link, a link pointed at another file): the list would then
  // land where the screen does not say.
  assert(handle_ >= 0 && !placed_);
  saveresult stopped = saveresult::failed;
  if (!place_->check(&stopped, err)) return stopped;
  const int folder = static_cast<int>(place_->folder_);
  // Renamed while it is still open and locked: no cleaning run can take it
  // between its close and its rename.
  if (renameat(folder, name_.c_str(), folder, place_->target_.filename().c_str()) != 0) {
    return failure(err, errno);
  }
  placed_ = true;
  // The old list is gone now, so a failed flush cannot undo the save; but
  // the rename may not survive a power cut, and the user is told so. A file
  // system that cannot flush folders at all says EINVAL: there is nothing to
  // wait for there.
  if (fsync(folder) != 0 && errno != EINVAL) {
    fail(err, errno);
    return saveresult::unconfirmed;
  }
  return saveresult::saved;
}
