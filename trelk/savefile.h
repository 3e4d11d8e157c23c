// The disk beneath savelist: the few operations that replace a file so that
// it is never lost, in the spirit of LevelDB's Env, one implementation per
// platform (savefile-posix.cpp, savefile-win32.cpp). Which names to use and
// in what order to call these is savelist's business (savelist.cpp).
//
// A failure that stops a save comes with the reason in `err`, in the words of
// the C library on every system ("Permission denied", "No space left on
// device"), so that a screen reads the same everywhere.
#ifndef TRELK_SAVEFILE_H
#define TRELK_SAVEFILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// Sets `target` to the file that saving `file` must replace: `file` itself,
// or, when `file` is a symbolic link, the file at the end of its links (which
// need not exist yet), so that the link stays a link. False when the links
// cannot be followed, or, on Windows, when the file is read-only: it is the
// user's to unlock, not ours to replace.
bool savetarget(const std::filesystem::path& file, std::filesystem::path* target, std::string* err);

// Removes `temp`, a temporary file of a save, if a run that was killed left
// it behind: only a plain file (no link, no folder, no file with another name
// as well; on POSIX, one of this user's) that no live run holds (the lock of
// tempfile). True when it was removed.
bool removestale(const std::filesystem::path& temp);

// A new file that will take the place of another, written in full and flushed
// to the disk before it does. While this object holds it, the file is locked
// (POSIX: flock; Windows: opened without sharing), so that no other run takes
// it for a stale one. A file that was not put in place is removed when the
// object goes.
class tempfile {
 public:
  enum createresult { created, taken, failed };

  tempfile() = default;
  tempfile(const tempfile&) = delete;
  tempfile& operator=(const tempfile&) = delete;
  ~tempfile();

  // Creates `temp`, beside `target`, and locks it. Only a name where nothing
  // at all stands will do: a file, a folder or a link there (even one that
  // leads nowhere) gives `taken`, and is neither followed nor touched. The new
  // file gets the permission bits of `target` when that exists. `failed`
  // comes with the reason in `err`.
  createresult create(const std::filesystem::path& temp, const std::filesystem::path& target,
                      std::string* err);
  // Writes `size` bytes at the end of the file.
  bool append(const char* data, std::size_t size, std::string* err);
  // Flushes what was written to stable storage (fdatasync, FlushFileBuffers).
  bool sync(std::string* err);
  // Renames the file over `target` in one step, so that `target` is always
  // either the old file or this one, then flushes the folder that holds it
  // so that the rename, too, survives a power cut. Windows refuses a rename
  // over a file that another program (a virus scanner, the search indexer)
  // holds open for a moment: such a rename is tried again for two seconds.
  bool replace(std::string* err);

 private:
  std::filesystem::path temp_, target_;
  std::intptr_t handle_ = -1;  // the file descriptor, or the HANDLE
  bool placed_ = false;
};

#endif  // TRELK_SAVEFILE_H
