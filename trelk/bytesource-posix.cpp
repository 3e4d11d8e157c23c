// Input files on POSIX: the name walked as the save walks it (namewalk.h),
// openat(O_NONBLOCK | O_NOFOLLOW) and fstat, a read lease on Linux, then
// pread; the lease and the size and time looked at again as the read goes
// and at its end.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "bytesource.h"
#include "namewalk.h"
#include "systemreason.h"

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace {

// The size and modification time the open saw.
struct stamp {
  off_t size;
  timespec modified;
};

stamp stampof(const struct stat& st) { return {st.st_size, st.st_mtim}; }

// What the system says of other programs that write a file open for reading.
enum class writers {
  watched,  // none has it open for writing, and one that opens it is seen
  busy,     // one has it open for writing now (a writable mapping too)
  unseen,   // the system cannot say: another user's file, no leases there
};

#ifdef __linux__

// Whether the files of the file system that holds `fd` are made as they are
// read (/proc, /sys and their kin), so that the sizes they state are none:
// 0 in /proc, 4096 in /sys, whatever the bytes. Also whether a lease refused
// there means that a writer has the file open: so where the kernel keeps the
// leases itself, on a local disk or in memory. A network file system refuses
// one too while its server has not handed it the file (NFS's delegations,
// SMB's oplocks), with no writer anywhere.
struct filesystem {
  bool madeasread = false;
  bool localleases = false;
};

filesystem filesystemof(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return {};
  switch (fs.f_type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
      return {true, false};
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:  // what is written through the overlay
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
      return {false, true};
    default:
      return {};
  }
}

// A read lease: the kernel refuses it while any program has the file open
// for writing (a writable shared mapping keeps it so), and breaks it when
// one opens it, which then waits in its open until the lease is let go of.
// Only the file's owner may take one, and root.
writers takelease(int fd, const filesystem& fs) {
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    // The holder of a lease is told of its break by a signal (SIGIO, which
    // would end a program that does not ignore it): no one is told, the
    // reads ask instead (leaseheld).
    fcntl(fd, F_SETOWN, 0);
    return writers::watched;
  }
  return errno == EAGAIN && fs.localleases ? writers::busy : writers::unseen;
}

bool leaseheld(int fd) { return fcntl(fd, F_GETLEASE) == F_RDLCK; }

void letgo(int fd) { fcntl(fd, F_SETLEASE, F_UNLCK); }

#else

struct filesystem {
  bool madeasread = false;
};

filesystem filesystemof(int) { return {}; }
writers takelease(int, const filesystem&) { return writers::unseen; }
bool leaseheld(int) { return true; }
void letgo(int) {}

#endif

class posixfile : public inputfile {
 public:
  posixfile(int fd, stamp opened, bool sized, bool leased)
      : fd_(fd), opened_(opened), sized_(sized), leased_(leased) {}
  posixfile(const posixfile&) = delete;
  posixfile& operator=(const posixfile&) = delete;
  ~posixfile() override { close(fd_); }

  std::uint64_t size() const override { return static_cast<std::uint64_t>(opened_.size); }

  bool sized() const override { return sized_; }

  bool asopened() const override { return unwritten() && stamped(); }

  readcount readonce(std::uint64_t offset, char* to, std::size_t room) const override {
    // Once a writer is seen the bytes are of no one version: the read ends,
    // and asopened says why. A file read to whatever end it has is looked
    // at before each read, or a writer could keep the read going for ever.
    if (!unwritten() || (!sized_ && !stamped())) return {};
    for (;;) {
      const ssize_t n = pread(fd_, to, room, static_cast<off_t>(offset));
      if (n >= 0) return {static_cast<std::size_t>(n), {}};
      if (errno != EINTR) return {0, systemreason(errno)};
    }
  }

 private:
  // True when the size and modification time are still those of the open.
  bool stamped() const {
    struct stat st;
    if (fstat(fd_, &st) != 0) return false;
    const stamp now = stampof(st);
    return now.size == opened_.size && now.modified.tv_sec == opened_.modified.tv_sec &&
           now.modified.tv_nsec == opened_.modified.tv_nsec;
  }

  // False once a program has opened the file for writing, where the lease
  // tells; true where there is none. That program waits in its open until
  // the lease is let go of, or for the system's lease-break-time (45 s by
  // default): it is let go of as soon as it is seen to be broken.
  bool unwritten() const {
    if (!leased_) return true;
    if (leasebroken_.load(std::memory_order_relaxed)) return false;
    if (leaseheld(fd_)) return true;
    leasebroken_.store(true, std::memory_order_relaxed);
    letgo(fd_);
    return false;
  }

  int fd_;
  stamp opened_;
  bool sized_, leased_;
  mutable std::atomic<bool> leasebroken_{false};
};

// True when what stands at `name` in `folder` is no plain file, though it
// did not open: a socket, or a device without its driver ("No such device
// or address"), or a link in /proc to a pipe or a socket, where /dev/stdin
// leads, which is not opened through (O_NOFOLLOW: "Too many levels of
// symbolic links").
bool nofile(int folder, const char* name, int error) {
  struct stat st;
  if (error == ENXIO) {
    if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  } else if (error == ELOOP) {
    if (fstatat(folder, name, &st, 0) != 0) return false;
  } else {
    return false;
  }
  return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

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
    *err =
        nofile(folder.get(), last.c_str(), error) ? std::string(notplainfile) : systemreason(error);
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
  const filesystem fs = filesystemof(fd);
  const writers others = takelease(fd, fs);
  if (others == writers::busy) {
    close(fd);
    // As Windows refuses to share a file with a writer, in the same words.
    *err = systemreason(EBUSY);
    return openresult::failed;
  }
  // A stated size of 0 is taken for none too (a file made as it is read
  // elsewhere, on FUSE say): a file that is truly empty gives no bytes
  // either way, and one that gains bytes while it is read shows a new size,
  // or breaks the lease.
  const bool sized = st.st_size != 0 && !fs.madeasread;
  *file = std::make_unique<posixfile>(fd, stampof(st), sized, others == writers::watched);
  return openresult::opened;
}
