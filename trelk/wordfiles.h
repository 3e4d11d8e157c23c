// The word files: reading a text or dictionary file into the words of a run,
// on as many threads as pay.
#ifndef TRELK_WORDFILES_H
#define TRELK_WORDFILES_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bytesource.h"
#include "threads.h"
#include "utf16.h"
#include "wordscan.h"
#include "wordstore.h"

// What became of reading one input.
enum class readresult {
  ok,       // read to its end, at least one token
  missing,  // no such file, or a folder
  notoken,  // read to its end, but no token in it
  changed,  // written to while it was read: the words are of no one version
  failed,   // there, but not read whole: the reason is in `err`
};

// How a file is read: on how many threads at most, from which size on in
// parts at once, and how many bytes of words a thread parcels before all
// threads meet (wordstore.h). The defaults are the program's; tests make the
// sizes small to see every way at work on small files.
struct readplan {
  int threads = machinethreads();
  // Below this, starting threads, parcelling and meeting cost more than they
  // give: a book's few tens of thousands of words stay in the cache, and
  // one thread adds them straight to the store.
  std::uint64_t parallelbytes = std::uint64_t{16} << 20;
  // Enough that a sweep of the partitions is paid back many times over, few
  // enough that the parcels stay a small share of the memory beside the
  // store and every thread's known table. Only words the known tables pass
  // on are parcelled, so a round spans many more tokens than its bytes of words.
  std::size_t roundbytes = std::size_t{5} << 20;
  // The instruction set every part is split with (a test chooses each).
  instructionset split = fastestset();
};

// Where the bytes at `bytes` may be cut so that each side can be read on its
// own: at a separator that follows a token not ending in a hyphen, since only
// such a token can leave the hyphen rule (trelk.h) pending for the next. A dash
// of hyphens alone leaves nothing pending either, but is not cut after: its
// start may lie before `bytes`, and text has cuts enough without it. Returns
// the offset of the first such separator, or 0 when there is none.
std::size_t cutplace(const char* bytes, std::size_t size);

// How far past the middle of a share a cut is looked for: far enough that
// any text has one there.
constexpr std::size_t cutreach = std::size_t{1} << 16;

// The offsets at which `file` is cut into at most `count` parts, 0 first:
// after the even share t of its size, the first cut (cutplace) within
// cutreach bytes, when it lies past the previous one and before the end. A
// share whose place cannot be read, or holds no cut, is left to the part
// before it.
std::vector<std::uint64_t> cutsof(const inputfile& file, int count);

// Where the UTF-16 units at `bytes`, in `order`, may be cut as cutplace
// would cut the UTF-8 they stand for: at a unit that is a separator, after
// one that is neither a separator nor a hyphen. A separator is one unit and
// one byte, and no unit but a hyphen ends in a hyphen's byte or a
// separator's, so both sides decode to the bytes that cutplace would cut
// between; a surrogate pair, whose units are no separators, is never split.
// Returns the even offset of the first such unit, or 0 when there is none.
std::size_t cutplaceutf16(const char* bytes, std::size_t size, byteorder order);

// The offsets at which the UTF-16 `file` (its mark first) is cut into at
// most `count` parts, 2 first, just past the mark: as cutsof cuts, at even
// offsets and where cutplaceutf16 allows.
std::vector<std::uint64_t> cutsofutf16(const inputfile& file, int count, byteorder order);

// Reads every part into `words` as one input: part 0 is its start (where a
// UTF-8 mark is skipped), and each later part must begin at a cut
// (cutplace). One part is read on this thread, its words added at once;
// several are read a part a thread (up to plan.threads), in a reading of the
// store (wordstore.h). A failed read gives `failed` and the reason of the
// first part that failed, since a file read only in part would silently lose
// words; memory running out on any thread is thrown here. `onblock`, when
// given, is told on this thread after each block it reads.
readresult readsources(const std::vector<bytesource*>& parts, wordstore& words, std::string* err,
                       const readplan& plan, const std::function<void()>& onblock = {});

// Told, now and then while a file is read, how many of its `total` bytes
// have been read so far (`done`).
using progressfn = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Reads the open file `in` into `words`. A file that starts with a UTF-16
// byte-order mark (FF FE or FE FF) is read as the UTF-8 text it stands for
// (utf16.h); any other as bytes; either, from plan.parallelbytes on, in
// parts at once. `onprogress`, when given, hears how far reading has come, in the
// file's own bytes. The file must be read as the open saw it: a read that
// ends short of the size the open saw, bytes past that size, or a writer
// seen by the end (inputfile::asopened: another size or modification time,
// a broken lease) give `changed`, whatever the words; a read error gives
// `failed` first. A file whose bytes need not end at its stated size
// (inputfile::sized: /proc, /sys) is read in one part to its end.
readresult readopenfile(const inputfile& in, wordstore& words, std::string* err,
                        const progressfn& onprogress = {}, const readplan& plan = readplan());

// Opens `file` and reads it into `words` as readopenfile does; the file is
// closed on return.
readresult readwordfile(const std::filesystem::path& file, wordstore& words, std::string* err,
                        const progressfn& onprogress = {}, const readplan& plan = readplan());

#endif  // TRELK_WORDFILES_H
