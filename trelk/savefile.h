// The disk beneath savelist: the few operations that replace a file so that
// it is never lost, in the spirit of LevelDB's Env, one implementation per
// platform (savefile-posix.cpp, savefile-win32.cpp). Which names to use and
// in what order to call these is savelist's business (savelist.cpp).
//
// A failure that stops a save comes with the reason in `err`, in the words of
// the C library on every system ("Permission denied", "No space left on
// device"), so that a screen reads the same everywhere; a link refused on
// the way has the program's own (foreignlink, namewalk.h).
#ifndef TRELK_SAVEFILE_H
#define TRELK_SAVEFILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// What a save came to. Only `saved` and `unconfirmed` changed anything; the
// others also say what stopped a save before it did (listplace's find and
// check).
enum class saveresult {
  saved,        // the new list is in place and on the disk
  unconfirmed,  // the new list is in place, but flushing its folder failed
  failed,       // nothing changed, for the reason given with it
  notafile,     // nothing changed: the name leads to a device, a FIFO or a socket
  changed,      // nothing changed: the name was made to lead elsewhere during the save
  theirs,       // nothing changed: another user's file in a folder anyone may write (POSIX)
};

// Where a save puts the list: the file that saving `file` replaces, and the
// folder that holds it, held open (POSIX) so that the folder cannot change
// under the save.
class listplace {
 public:
  listplace() = default;
  listplace(const listplace&) = delete;
  listplace& operator=(const listplace&) = delete;
  ~listplace();

  // Finds the target of a save of `file`: `file` itself, or, when links lead
  // to it (at its last component or any folder on the way), the file at the
  // end of its links (which need not exist yet), so that a link stays a
  // link. Called once a place. On POSIX it first waits for, and then holds
  // until the place goes, the save's lock on the target's folder: runs at
  // once in one folder save one after the other, each from its look at the
  // list to its rename, so that each new list takes its owner and mode from
  // the list it replaces. Refused:
  //   - a link that walkname does not follow: another user's in a sticky
  //     folder that others may write (/tmp), or another user's that leads to
  //     what is not theirs (POSIX, with the reason foreignlink);
  //   - a target that is no plain file: a device, a FIFO or a socket
  //     (`notafile`); a folder is left for the caller to name;
  //   - on POSIX, another user's file in a sticky folder that anyone may
  //     write, unless it is the folder owner's (`theirs`), for root too;
  //   - a target that may not be written: one with no write bit for anyone
  //     (for root too), one the runner may not write, or, on Windows, one
  //     marked read-only ("Permission denied"). It is the user's to unlock,
  //     not ours to replace;
  //   - links that cannot be followed.
  // True when the save may go on; otherwise `stopped` says what stopped it
  // (the reason in `err` for `failed`), and the place may only be dropped.
  bool find(const std::filesystem::path& file, saveresult* stopped, std::string* err);
  // The file the save replaces.
  const std::filesystem::path& target() const { return target_; }
  // The place of the name `name` beside the target.
  std::filesystem::path beside(const std::filesystem::path& name) const {
    return target_.parent_path() / name;
  }
  // Finds the target again, after find has found it: true when `file` still
  // leads to the same target in the same folder, and that is still a plain
  // file or nothing; otherwise `stopped` says what stopped the save, as for
  // find (`changed` when the name leads elsewhere now).
  bool check(saveresult* stopped, std::string* err) const;

 private:
  friend class tempfile;
  friend bool removestale(const listplace& place, const std::filesystem::path& name);
  std::filesystem::path file_, target_;
  [[maybe_unused]] std::intptr_t folder_ = -1;  // POSIX: the target's folder, open
  // POSIX: this place holds the save's lock on that folder (find takes it).
  [[maybe_unused]] bool locked_ = false;
  // POSIX: the target as find saw it, when it was a file then.
  [[maybe_unused]] bool sawfile_ = false;
  [[maybe_unused]] std::uint64_t device_ = 0, inode_ = 0;
};

// Removes `name`, beside the target of `place`, if it is a temporary file
// that a killed run left behind, whoever ran it: only a plain file (no link,
// no folder, no file with another name as well) that no live run holds (the
// lock of tempfile), where the folder lets the runner remove it (on POSIX a
// sticky folder lets only root, the folder's owner and the file's). True
// when it was removed. A file the runner may not even open cannot be told
// from a live run's, and stays; where the file system has no locks at all,
// no file is ever taken for stale.
bool removestale(const listplace& place, const std::filesystem::path& name);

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

  // Creates the file `name` beside the target of `place`, which must outlive
  // this object, and locks it. Only a name where nothing at all stands will
  // do: a file, a folder or a link there (even one that leads nowhere) gives
  // `taken`, and is neither followed nor touched. The new file gets the
  // permission bits of the target when that exists, and on POSIX its owner
  // and group where the system lets us (the owner only for root, the group
  // where the runner belongs to it); on POSIX only from the very file that
  // find saw there, still a plain file by that name, never through a link
  // put there since. `failed` comes with the reason in `err`.
  createresult create(const listplace& place, const std::filesystem::path& name, std::string* err);
  // Writes `size` bytes at the end of the file.
  bool append(const char* data, std::size_t size, std::string* err);
  // Asks the system to begin writing what was appended to the disk, so that
  // sync finds less left to wait for (sync_file_range on Linux; nothing
  // elsewhere). Only a hint, which may be refused: sync still decides.
  void startwriteback();
  // Flushes what was written to stable storage (fdatasync, FlushFileBuffers).
  bool sync(std::string* err);
  // Checks the place again (listplace::check), then renames the file over
  // the target in one step, so that the target is always either the old file
  // or this one, then flushes the folder that holds it so that the rename,
  // too, survives a power cut: `unconfirmed` when that flush fails, the list
  // being replaced all the same. Windows refuses a rename over a file that
  // another program (a virus scanner, the search indexer) holds open for a
  // moment: such a rename is tried again for two seconds.
  saveresult replace(std::string* err);

 private:
  const listplace* place_ = nullptr;
  std::filesystem::path name_;
  std::intptr_t handle_ = -1;  // the file descriptor, or the HANDLE
  bool placed_ = false;
};

#endif  // TRELK_SAVEFILE_H
