// Following a name to its file a component at a time, on POSIX: the one place
// that decides which links the program follows, for the files it reads
// (bytesource-posix.cpp) and for the list it saves (savefile-posix.cpp).
#ifndef TRELK_NAMEWALK_H
#define TRELK_NAMEWALK_H

#include <filesystem>
#include <string_view>

// A descriptor closed when it goes.
class descriptor {
 public:
  explicit descriptor(int fd = -1) : fd_(fd) {}
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  ~descriptor() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1);

 private:
  int fd_;
};

// The reason for a name refused by walkname, in the program's own words.
extern const std::string_view foreignlink;

// What walking a name came to.
enum class walkresult {
  found,    // the file at the end is named (it need not exist)
  refused,  // a link on the way may not be followed (foreignlink)
  failed,   // the name cannot be followed, for the reason given with it
};

// Follows `file` a component at a time, from a folder held open to the next,
// so that every link on the way is seen, whichever component of the name it
// is, and the name is never looked up again as a whole. Sets `folder` to the
// folder that holds the file at the end, open only to look names up in it
// (O_PATH where there is one), and `target` to the path of that file, which
// need not exist yet; its last component is the file's name in `folder`. A
// name that ends in a folder separator names a folder, not a file (EISDIR).
//
// Links are followed at any component of the name by one rule, whose
// refusals give `refused`:
//   - the runner's own links are followed;
//   - in a sticky folder that anyone may write (/tmp), a link is followed
//     only when it is the runner's or the folder owner's, as the kernel's
//     fs.protected_symlinks has it: anyone may plant one there;
//   - root's links are followed (/dev/stdin, /proc/self): they lead nowhere
//     root could not go;
//   - another user's link is followed only when what its text leads to,
//     through any further links, is that user's own (the file, the folder,
//     or for a file not there yet the folder it would be made in). A link
//     of hers to a file of root's or of the runner's would have a run of the
//     runner's (root's above all) overwrite or list a file that she may not
//     touch herself.
// Reading the links here, rather than opening through them, passes by the
// kernel's guard, so the rule is kept here. Any other failure gives
// `failed` with the errno in `error`; more links than the system follows in
// one name give ELOOP.
walkresult walkname(const std::filesystem::path& file, descriptor* folder,
                    std::filesystem::path* target, int* error);

#endif  // TRELK_NAMEWALK_H
