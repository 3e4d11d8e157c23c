// The word files: reading a text or dictionary file into the words of a run.
#ifndef TRELK_WORDFILES_H
#define TRELK_WORDFILES_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "wordscan.h"
#include "wordset.h"

// What became of reading one input file.
enum class readresult {
  ok,       // read to its end, at least one token
  missing,  // cannot be opened, is a folder, or holds no token
  failed,   // reading stopped at an error: the file was not read whole
};

// Told, now and then while a file is read, how many of its `total` bytes
// have been read so far (`done`).
using progressfn = std::function<void(std::uintmax_t done, std::uintmax_t total)>;

// Passes the tokens of `in` (a binary stream) through the scanner into
// `words`. A read error gives `failed` and the reason in `err`, since a file
// read only in part would silently lose words.
readresult readwords(std::istream& in, wordcount& words, std::string* err,
                     scanner how = fastscanner);

// Opens `file` and reads it as readwords does; the file is closed on return.
// A file that starts with a UTF-16 byte-order mark (FF FE or FE FF) is read
// as the UTF-8 text it stands for, as it comes (utf16.h); any other is read
// as bytes: one of some megabytes in two parts at once, a big one in a part
// a thread into partitions (wordparts.h). `onprogress`, when given, hears
// how far reading has come, in the file's own bytes.
struct readplan;
readresult readwordfile(const std::filesystem::path& file, wordcount& words, std::string* err,
                        const progressfn& onprogress = {});
readresult readwordfile(const std::filesystem::path& file, wordcount& words, std::string* err,
                        const progressfn& onprogress, const readplan& plan);

// How readwordfile reads a file: on how many threads at most, and from which
// sizes on in two parts and in partitions. The defaults are the program's;
// tests make the sizes small to see each way at work on small files.
struct readplan {
  int threads = machinethreads();
  std::uintmax_t splitbytes = std::uintmax_t{2} << 20;
  std::uintmax_t partitionbytes = std::uintmax_t{16} << 20;
  // The bytes of words a thread files for the partitions before all threads
  // meet (wordparts.h): enough that a sweep of the partitions is paid back
  // many times over, few enough that the filed words stay a small part of
  // the memory.
  std::size_t roundbytes = std::size_t{8} << 20;
};

// Reads one file through two streams at once: `first` from its start up to
// `split`, and `second`, already at `split`, up to `size`, on a thread of its
// own. The cut must lie at a separator after a token that does not end in
// '-', so that each part can be read on its own. The result is readwords'
// over the whole file; a read error in either part gives that part's reason.
// Without a thread to be had, `first` is read to its end alone.
readresult readparts(std::istream& first, std::istream& second, std::uintmax_t split,
                     std::uintmax_t size, wordcount& words, std::string* err,
                     const progressfn& onprogress = {});

// The reason the last file operation failed, as the system words it (from
// errno, on the thread that failed), or `fallback` when the system gave none.
std::string systemreason(const char* fallback);

#endif  // TRELK_WORDFILES_H
