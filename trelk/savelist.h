// Saving the word list: wordlist.txt written with one word a line and
// replaced all or nothing.
#ifndef TRELK_SAVELIST_H
#define TRELK_SAVELIST_H

#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "savefile.h"
#include "threads.h"
#include "wordorder.h"

// The line end of wordlist.txt: CR LF on Windows, LF elsewhere.
extern const std::string_view listlineend;

// Writes each word followed by a line end. False when the stream failed.
// A long list is made into lines on up to `threads` threads, a piece of
// listpiecewords words at a time each, and the pieces written in order as
// they are ready: the words lie all over memory, and fetching them is most
// of the work. `written`, when given, is called after each piece has been
// written, outside the turns, on the thread that wrote it.
bool writelist(std::ostream& out, const sortedwords& dictsa, int threads = 1,
               const std::function<void()>& written = {});

// The words of one piece of a list written on many threads.
constexpr std::size_t listpiecewords = std::size_t{1} << 15;

// Replaces `file` with the word list, all or nothing, the way git's lock
// files do it:
//   1. when `file` is a symbolic link, the file it leads to is replaced, and
//      the link stays; only a plain file, or nothing yet, is replaced, and
//      only one that may be written (listplace::find says which links are
//      followed and which files refused);
//   2. temporary files that killed runs left beside it are removed (never a
//      live run's, nor any other file);
//   3. the words go to a temporary file beside it with a fresh name of its
//      own (see istempname), created exclusively (never through a link) with
//      the old file's permission bits, and its owner and group where allowed;
//   4. that file is flushed to the disk; `file` is checked to lead to the
//      same place still; the file is renamed over the target in one step,
//      and the folder flushed after it.
// `saved` when all went well; `unconfirmed` (with the reason in `err`) when
// the list was replaced but its folder could not be flushed. Otherwise `file`
// is left as it was, the temporary file is removed, and the result says why
// (the reason in `err` for `failed`).
// The lines are made on up to `threads` threads (writelist).
saveresult savelist(const std::filesystem::path& file, const sortedwords& dictsa, std::string* err,
                    int threads = machinethreads());

// The number of hex digits that make a temporary name fresh.
constexpr std::size_t tempdigits = 12;

// True when `name` is one that savelist gives its temporary files beside
// `target`: the target's name, ".orvantil-", 12 small hex digits, ".tmp"
// ("wordlist.txt.orvantil-3f09a1c2b4d5.tmp"). No other name is ever removed.
bool istempname(const std::filesystem::path& name, const std::filesystem::path& target);

#endif  // TRELK_SAVELIST_H
