// Reading a big file on every core into the partitions of a word set.
//
// Each thread reads its own range of the file and files every accepted word,
// with its hash, under the partition that the hash's top bits choose (pass
// 1). Every so often all threads meet, and each takes the partitions it owns
// and, one at a time, first reads that partition's table and words from start
// to end (a sweep) and then looks up the words the threads filed for it (pass
// 2). A partition is small enough to stay in the cache, so the lookups,
// which in one big table would each wait for memory twice, find their slots
// and words at hand. No locks: between two meetings each partition has one
// owner.
#ifndef TRELK_WORDPARTS_H
#define TRELK_WORDPARTS_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "wordset.h"

// Reads the parts of one file at once, one thread each: part t is
// `streams[t]`, already at `cuts[t]`, up to `cuts[t + 1]`. Every cut must lie
// at a separator after a token that does not end in '-', so that each part
// can be read on its own; cuts[0] is 0 and the last is the file's size. The
// words go to the partitions of `words`; the threads meet whenever one has
// filed `roundbytes` bytes of words. Returns the number of tokens, or -1
// with the reason in `err` when a part could not be read whole; memory
// running out on any thread is rethrown here. `onprogress`, when given,
// hears how many bytes are read in all.
std::int64_t readpartitioned(const std::vector<std::unique_ptr<std::istream>>& streams,
                             const std::vector<std::uintmax_t>& cuts, wordcount& words,
                             std::string* err, std::size_t roundbytes,
                             const std::function<void(std::uintmax_t)>& onprogress = {});

#endif  // TRELK_WORDPARTS_H
