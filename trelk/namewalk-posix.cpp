// The walk from a name to its file, on POSIX: fstatat and readlinkat, a
// component at a time, through folders opened with O_PATH (or O_SEARCH).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "namewalk.h"

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

const std::string_view foreignlink =
    "its name leads through a link that another user made, to a file that is not theirs or in "
    "a folder that anyone may write to, such as /tmp; such links are not followed";

void descriptor::reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

namespace {

// Folders on the way are opened only to look up the next component in them:
// for that, O_PATH (Linux) or O_SEARCH needs no more than the right to pass
// through, as opening by the whole name would.
#if defined(O_PATH)
constexpr int passflags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int passflags = O_SEARCH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int passflags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

walkresult failure(int* error, int reason) {
  *error = reason;
  return walkresult::failed;
}

// A link of another user's that is being followed: what its text leads to
// must be `owner`'s. Its text's components lie at `base` and above on the
// walk's stack, so it has led somewhere once the stack is back at `base`.
struct lentlink {
  uid_t owner;
  std::size_t base;
};

// True when `target`, read from a link in `folder`, is no path: a link in
// /proc to a pipe, a socket or another thing without a name reads as its
// kind and number ("pipe:[4242]", where /dev/stdin leads), and is opened
// only through the link itself.
bool namesnopath(int folder, const std::string& target) {
#ifdef __linux__
  struct statfs fs;
  return !target.empty() && target.front() != '/' && target.find(':') != std::string::npos &&
         fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
#else
  (void)folder;
  (void)target;
  return false;
#endif
}

}  // namespace

walkresult walkname(const std::filesystem::path& file, descriptor* folder,
                    std::filesystem::path* target, int* error) {
  // "book.txt/" names a folder: the components alone would lose that.
  if (!file.empty() && !file.has_filename()) return failure(error, EISDIR);
  // The components still to follow, the next one last.
  std::vector<std::string> components;
  const auto take = [&components](const std::filesystem::path& name) {
    const std::size_t at = components.size();
    for (const std::filesystem::path& component : name.relative_path()) {
      if (!component.empty()) components.push_back(component.native());
    }
    std::reverse(components.begin() + static_cast<std::ptrdiff_t>(at), components.end());
  };
  descriptor& at = *folder;
  std::filesystem::path path;
  // Starts again from the root, or from the current folder.
  const auto from = [&](const std::filesystem::path& name) {
    path = name.is_absolute() ? std::filesystem::path("/") : std::filesystem::path();
    at.reset(open(name.is_absolute() ? "/" : ".", passflags));
    return at.get() >= 0;
  };
  if (!from(file)) return failure(error, errno);
  take(file);
  // As many links as the system itself follows in one name.
  int links = 0;
  const uid_t runner = geteuid();
  std::vector<lentlink> lent;
  // True unless what the components just taken lead to, owned by `owner`,
  // ends the text of another user's link that it does not belong to.
  const auto mayreach = [&lent, &components](uid_t owner) {
    for (; !lent.empty() && lent.back().base == components.size(); lent.pop_back()) {
      if (lent.back().owner != owner) return false;
    }
    return true;
  };
  // The owner of the folder held, for what is reached in it.
  const auto heldowner = [&at](uid_t* owner) {
    struct stat held;
    if (fstat(at.get(), &held) != 0) return false;
    *owner = held.st_uid;
    return true;
  };
  while (!components.empty()) {
    const std::string component = components.back();
    components.pop_back();
    const bool last = components.empty();
    uid_t owner = 0;
    if (component == ".") {
      if (!heldowner(&owner)) return failure(error, errno);
      if (!mayreach(owner)) return walkresult::refused;
      // No step; but a name that ends in a folder names no file.
      if (last) return failure(error, EISDIR);
      continue;
    }
    struct stat st;
    if (fstatat(at.get(), component.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !last) return failure(error, errno);
      // Not there (yet): the caller says what that means. Made, it would be
      // made in the folder held.
      if (!heldowner(&owner)) return failure(error, errno);
      if (!mayreach(owner)) return walkresult::refused;
      path /= component;
      break;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > 40) return failure(error, ELOOP);
      struct stat held;
      if (fstat(at.get(), &held) != 0) return failure(error, errno);
      if ((held.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) && st.st_uid != runner &&
          st.st_uid != held.st_uid) {
        return walkresult::refused;
      }
      // Root's links (/dev/stdin, /proc/self) lead nowhere root could not
      // go; another user's is followed only to what is theirs.
      if (st.st_uid != runner && st.st_uid != 0) lent.push_back({st.st_uid, components.size()});
      // A link's size is its target's length, but for a few (in /proc) that
      // say 0: the buffer grows until the target fits with a byte to spare.
      std::vector<char> buffer(static_cast<std::size_t>(st.st_size) + 1);
      ssize_t size = 0;
      while ((size = readlinkat(at.get(), component.c_str(), buffer.data(), buffer.size())) >= 0 &&
             static_cast<std::size_t>(size) == buffer.size()) {
        buffer.resize(buffer.size() * 2 + 256);
      }
      if (size < 0) return failure(error, errno);
      const std::string text(buffer.data(), static_cast<std::size_t>(size));
      // The walk ends at such a link: the caller looks at what it leads to.
      if (namesnopath(at.get(), text)) {
        if (!last) return failure(error, ENOTDIR);
        path /= component;
        break;
      }
      // A relative target is taken from the link's own folder, the one held.
      const std::filesystem::path to(text);
      if (to.is_absolute() && !from(to)) return failure(error, errno);
      take(to);
      if (components.empty()) return failure(error, EISDIR);  // a link to "/"
      continue;
    }
    if (!mayreach(st.st_uid)) return walkresult::refused;
    path /= component;
    // The file at the end, whatever it is: the caller looks at it there.
    if (last) break;
    if (!S_ISDIR(st.st_mode)) return failure(error, ENOTDIR);
    // O_NOFOLLOW: a folder made a link since it was looked at is refused.
    at.reset(openat(at.get(), component.c_str(), passflags));
    if (at.get() < 0) return failure(error, errno);
  }
  if (!path.has_filename()) return failure(error, path.empty() ? ENOENT : EISDIR);
  *target = path;
  return walkresult::found;
}
