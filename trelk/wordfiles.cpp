// Reading the input files into the words of a run: one reader, a small file
// in one part straight into the store, a big one a part a thread, filing
// words for the store's partitions between rounds.

#include "wordfiles.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string_view>

#include "bytetables.h"
#include "memloads.h"
#include "utf16.h"

std::size_t cutplace(const char* bytes, std::size_t size) {
  for (std::size_t k = 1; k < size; ++k) {
    const auto before = static_cast<unsigned char>(bytes[k - 1]);
    if (isseparator(static_cast<unsigned char>(bytes[k])) && !isseparator(before) &&
        before != '-') {
      return k;
    }
  }
  return 0;
}

std::vector<std::uint64_t> cutsof(const inputfile& file, int count) {
  std::vector<std::uint64_t> cuts = {0};
  std::vector<char> near(cutreach);
  const std::uint64_t size = file.size();
  for (int t = 1; t < count; ++t) {
    const std::uint64_t middle = size / static_cast<unsigned>(count) * static_cast<unsigned>(t);
    const readcount got = file.readat(middle, near.data(), near.size());
    // A failed read here fails again in the part that reads it.
    if (!got.failure.empty()) continue;
    const std::size_t k = cutplace(near.data(), got.bytes);
    if (k == 0 || middle + k <= cuts.back() || middle + k >= size) continue;
    cuts.push_back(middle + k);
  }
  return cuts;
}

namespace {

// What reading gave: the first failure's reason, and else whether any part
// held a token. Every part's words are in the store by now, failed or not,
// and are counted.
readresult resultof(const std::vector<scanned>& scans, wordstore& words, std::string* err) {
  std::int64_t tokens = 0;
  for (const scanned& scan : scans) {
    tokens += scan.tokens;
    words.addfound(scan.found);
  }
  for (const scanned& scan : scans) {
    if (!scan.failure.empty()) {
      *err = scan.failure;
      return readresult::failed;
    }
  }
  return tokens > 0 ? readresult::ok : readresult::missing;
}

}  // namespace

readresult readsources(const std::vector<bytesource*>& parts, wordstore& words, std::string* err,
                       const readplan& plan, const std::function<void()>& onblock) {
  std::vector<scanned> scans(parts.size());
  // One part (a small file, or one read as it is decoded): its words go
  // straight into the store, on this thread. Filing them first pays only
  // when the partitions outgrow the cache, or are shared among threads.
  if (parts.size() == 1) {
    scans[0] = scansource(
        *parts[0], true,
        [&](const std::string_view* batch, std::size_t count) { words.add(batch, count); }, onblock,
        plan.how);
    return resultof(scans, words, err);
  }
  const int wanted =
      static_cast<int>(std::clamp<std::size_t>(static_cast<std::size_t>(std::max(plan.threads, 1)),
                                               1, std::max<std::size_t>(parts.size(), 1)));
  // Made here rather than on each thread: memory freed where it was taken
  // serves the ordering later, instead of lying idle with another thread.
  std::vector<wordstore::filing> filings;
  filings.reserve(static_cast<std::size_t>(wanted));
  for (int t = 0; t < wanted; ++t) filings.emplace_back(plan.roundbytes);
  std::atomic<int> finished{0};
  // The distinct words when freed memory was last handed back.
  std::int64_t handedbackat = words.size();

  runteam(wanted, [&](int t, team& members) {
    wordstore::filing& mine = filings[static_cast<std::size_t>(t)];
    const int size = members.size();
    // Every member adds the words filed for its own partitions. True when
    // every member had finished reading before this round: nothing more will
    // come.
    const auto round = [&] {
      members.meet();
      const bool last = finished.load() == size;
      words.addfiled(filings, shareof(wordstore::partitioncount, t, size),
                     shareof(wordstore::partitioncount, t + 1, size));
      members.meet();
      wordstore::clear(mine);
      // The tables the store has outgrown stay with the process until handed
      // back. Each time the store has grown by an eighth is often enough to
      // keep that small, and rare enough to cost nothing (BENCHMARKS.md);
      // the others are reading, and no partition changes until they meet.
      if (t == 0 && words.size() >= std::max<std::int64_t>(handedbackat, 1 << 16) * 9 / 8) {
        memloads::handback();
        handedbackat = words.size();
      }
      return last;
    };
    // A member that could not be started leaves its parts to the others.
    for (std::size_t p = static_cast<std::size_t>(t); p < parts.size();
         p += static_cast<std::size_t>(size)) {
      scans[p] = scansource(
          *parts[p], p == 0,
          [&](const std::string_view* batch, std::size_t count) { words.file(mine, batch, count); },
          [&] {
            if (t == 0 && onblock) onblock();
            if (mine.bytes() >= plan.roundbytes) round();
          },
          plan.how);
    }
    ++finished;
    while (!round()) {
    }
  });

  return resultof(scans, words, err);
}

readresult readwords(bytesource& in, wordstore& words, std::string* err, scanner how) {
  readplan plan;
  plan.threads = 1;
  plan.how = how;
  return readsources({&in}, words, err, plan);
}

readresult readwordfile(const std::filesystem::path& file, wordstore& words, std::string* err,
                        const progressfn& onprogress, const readplan& plan) {
  // The system would cut a name at a NUL byte and open some other file.
  if (file.native().find(std::filesystem::path::value_type()) != std::string::npos) {
    return readresult::missing;
  }
  std::unique_ptr<inputfile> in;
  switch (openinput(file, &in, err)) {
    case openresult::opened:
      break;
    case openresult::missing:
      return readresult::missing;
    case openresult::failed:
      // There, but not for us to read (no permission, a loop of links, a
      // pipe): the user is told why, not that the file is missing.
      return readresult::failed;
  }
  const std::uint64_t size = in->size();
  std::atomic<std::uint64_t> done{0};
  const auto onblock = [&] {
    if (onprogress) onprogress(done.load(std::memory_order_relaxed), size);
  };
  // A file saved as UTF-16 ("Unicode" in Notepad) says so with its first
  // two bytes; it is read as the UTF-8 of the same text. Every other file is
  // read as bytes.
  char mark[2];
  const readcount start = in->readat(0, mark, sizeof mark);
  if (!start.failure.empty()) {
    *err = start.failure;
    return readresult::failed;
  }
  if (start.bytes == 2 &&
      ((mark[0] == '\xFF' && mark[1] == '\xFE') || (mark[0] == '\xFE' && mark[1] == '\xFF'))) {
    done = 2;
    rangesource bytes(*in, 2, UINT64_MAX, &done);
    utf16source text(bytes, mark[0] == '\xFF' ? byteorder::little : byteorder::big);
    return readsources({&text}, words, err, plan, onblock);
  }
  // Every machine cuts a big file alike, so that the one way of reading that
  // the tests see is the one that runs; a part a thread.
  // At least two parts, so that a machine of one core, too, files the words
  // of a big file for the partitions.
  const int count = size >= plan.parallelbytes ? std::max(plan.threads, 2) : 1;
  const std::vector<std::uint64_t> cuts = cutsof(*in, count);
  std::vector<rangesource> ranges;
  ranges.reserve(cuts.size());
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    // The last part reads on to the file's end, wherever that now is.
    ranges.emplace_back(*in, cuts[k], k + 1 < cuts.size() ? cuts[k + 1] : UINT64_MAX, &done);
  }
  std::vector<bytesource*> parts;
  parts.reserve(ranges.size());
  for (rangesource& range : ranges) parts.push_back(&range);
  // A file of some megabytes has few words to file: smaller rounds keep
  // what waits in the filings, and the memory it takes, small.
  readplan fitted = plan;
  fitted.roundbytes = static_cast<std::size_t>(std::min<std::uint64_t>(
      plan.roundbytes, std::max<std::uint64_t>(std::uint64_t{1} << 20, size / cuts.size() / 4)));
  return readsources(parts, words, err, fitted, onblock);
}
