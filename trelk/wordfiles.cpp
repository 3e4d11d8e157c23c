// Reading the input files into the words of a run: a small file in one part
// on this thread, a big one cut into parts, a part a thread, each thread
// handing its words to the store through a sink of its own.

#include "wordfiles.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string_view>

#include "bytetables.h"
#include "trelk.h"
#include "utf16.h"

std::size_t cutplace(const char* bytes, std::size_t size) {
  for (std::size_t k = 1; k < size; ++k) {
    const auto before = static_cast<unsigned char>(bytes[k - 1]);
    if (isseparator(static_cast<unsigned char>(bytes[k])) && !isseparator(before) &&
        before != hyphen) {
      return k;
    }
  }
  return 0;
}

namespace {

// The offsets at which `file` is cut into at most `count` parts, `first`
// first: after each even share of the bytes past `first`, a multiple of
// `align` bytes from it, the first cut that `place` finds within cutreach
// bytes.
template <class Place>
std::vector<std::uint64_t> cutsfrom(const inputfile& file, int count, std::uint64_t first,
                                    std::uint64_t align, const Place& place) {
  std::vector<std::uint64_t> cuts = {first};
  // Not zeroed first: only what a read fills is looked at.
  const std::unique_ptr<char[]> near(new char[cutreach]);
  const std::uint64_t size = file.size();
  if (size <= first) return cuts;
  const std::uint64_t share = (size - first) / static_cast<unsigned>(count);
  for (int t = 1; t < count; ++t) {
    std::uint64_t middle = share * static_cast<unsigned>(t);
    middle = first + middle - middle % align;
    const readcount got = file.readat(middle, near.get(), cutreach);
    // A failed read here fails again in the part that reads it.
    if (!got.failure.empty()) continue;
    const std::size_t k = place(near.get(), got.bytes);
    if (k == 0 || middle + k <= cuts.back() || middle + k >= size) continue;
    cuts.push_back(middle + k);
  }
  return cuts;
}

}  // namespace

std::vector<std::uint64_t> cutsof(const inputfile& file, int count) {
  return cutsfrom(file, count, 0, 1, cutplace);
}

std::size_t cutplaceutf16(const char* bytes, std::size_t size, byteorder order) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  const auto unit = [b, order](std::size_t k) {
    const unsigned first = b[2 * k], second = b[2 * k + 1];
    return order == byteorder::little ? first | second << 8 : first << 8 | second;
  };
  const auto separator = [](unsigned u) {
    return u < 0x80 && isseparator(static_cast<unsigned char>(u));
  };
  for (std::size_t k = 1; k < size / 2; ++k) {
    const unsigned before = unit(k - 1);
    if (separator(unit(k)) && !separator(before) && before != hyphen) return 2 * k;
  }
  return 0;
}

std::vector<std::uint64_t> cutsofutf16(const inputfile& file, int count, byteorder order) {
  return cutsfrom(file, count, 2, 2, [order](const char* bytes, std::size_t size) {
    return cutplaceutf16(bytes, size, order);
  });
}

namespace {

// What reading gave: the first failure's reason, and else whether any part
// held a token.
readresult resultof(const std::vector<scanned>& scans, std::string* err) {
  std::int64_t tokens = 0;
  for (const scanned& scan : scans) {
    if (!scan.failure.empty()) {
      *err = scan.failure;
      return readresult::failed;
    }
    tokens += scan.tokens;
  }
  return tokens > 0 ? readresult::ok : readresult::notoken;
}

// What reading `in` gave, `result`, once the file is seen to be as the
// open saw it: no part of it ended short of that size (`ranges`), no byte
// lies past it, and the system sees no writer (inputfile::asopened). A
// file whose bytes need not end at its size was read to its end: only the
// system's word is asked of it.
readresult asread(const inputfile& in, const std::vector<const rangesource*>& ranges,
                  readresult result) {
  if (result == readresult::failed) return result;
  if (in.sized()) {
    for (const rangesource* range : ranges) {
      if (range->cutshort()) return readresult::changed;
    }
    char past = 0;
    if (in.readat(in.size(), &past, 1).bytes != 0) return readresult::changed;
  }
  if (!in.asopened()) return readresult::changed;
  return result;
}

// A thread's sink that also tells `onblock`, the reader's progress, after
// each block.
class toldsink final : public wordsink {
 public:
  toldsink(wordsink& inner, const std::function<void()>& onblock)
      : inner_(inner), onblock_(onblock) {}
  void take(const std::string_view* words, std::size_t count) override {
    inner_.take(words, count);
  }
  void takeunlisted() override { inner_.takeunlisted(); }
  void endblock() override {
    inner_.endblock();
    onblock_();
  }

 private:
  wordsink& inner_;
  const std::function<void()>& onblock_;
};

scanned scantold(bytesource& in, bool atstart, wordsink& sink, instructionset how,
                 const std::function<void()>& onblock) {
  if (!onblock) return scansource(in, atstart, sink, how);
  toldsink told(sink, onblock);
  return scansource(in, atstart, told, how);
}

// One part (a small file, or one read as it is decoded): its words go
// straight into the store, on this thread. Filing them first pays only when
// the partitions outgrow the cache, or are shared among threads.
readresult readone(bytesource& in, wordstore& words, std::string* err, instructionset how,
                   const std::function<void()>& onblock) {
  wordstore::directsink sink(words);
  const std::vector<scanned> scans = {scantold(in, true, sink, how, onblock)};
  sink.finish();
  return resultof(scans, err);
}

}  // namespace

readresult readsources(const std::vector<bytesource*>& parts, wordstore& words, std::string* err,
                       const readplan& plan, const std::function<void()>& onblock) {
  if (parts.size() == 1) return readone(*parts[0], words, err, plan.split, onblock);
  const int wanted =
      static_cast<int>(std::clamp<std::size_t>(static_cast<std::size_t>(std::max(plan.threads, 1)),
                                               1, std::max<std::size_t>(parts.size(), 1)));
  std::vector<scanned> scans(parts.size());
  wordstore::reading reading(words, wanted, plan.roundbytes);
  runteam(wanted, [&](int t, team& members) {
    wordstore::reading::sink sink = reading.join(t, members);
    // A member that could not be started leaves its parts to the others.
    for (std::size_t p = static_cast<std::size_t>(t); p < parts.size();
         p += static_cast<std::size_t>(members.size())) {
      scans[p] = scantold(*parts[p], p == 0, sink, plan.split, t == 0 ? onblock : nullptr);
    }
    sink.finish();
  });
  return resultof(scans, err);
}

readresult readopenfile(const inputfile& in, wordstore& words, std::string* err,
                        const progressfn& onprogress, const readplan& plan) {
  const std::uint64_t size = in.size();
  std::atomic<std::uint64_t> done{0};
  const auto onblock = [&] {
    if (onprogress) onprogress(done.load(std::memory_order_relaxed), size);
  };
  // A file saved as UTF-16 ("Unicode" in Notepad) says so with its first
  // two bytes; it is read as the UTF-8 of the same text. Every other file is
  // read as bytes.
  char mark[2];
  const readcount start = in.readat(0, mark, sizeof mark);
  if (!start.failure.empty()) {
    *err = start.failure;
    return readresult::failed;
  }
  const bool utf16 = start.bytes == 2 && ((mark[0] == '\xFF' && mark[1] == '\xFE') ||
                                          (mark[0] == '\xFE' && mark[1] == '\xFF'));
  const byteorder order = mark[0] == '\xFF' ? byteorder::little : byteorder::big;
  // Every machine cuts a big file alike, so that the one way of reading that
  // the tests see is the one that runs; a part a thread.
  // At least two parts, so that a machine of one core, too, files the words
  // of a big file for the partitions.
  // A file whose bytes need not end at its size is read in one part, to
  // its end: the sizes its system states are no guide (0 in /proc).
  const int count = in.sized() && size >= plan.parallelbytes ? std::max(plan.threads, 2) : 1;
  const std::vector<std::uint64_t> cuts = utf16 ? cutsofutf16(in, count, order) : cutsof(in, count);
  if (utf16) done = 2;
  std::vector<rangesource> ranges;
  ranges.reserve(cuts.size());
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    // The last part reads up to the size the open saw; what lies past it
    // is looked for at the end.
    const std::uint64_t end = in.sized() ? size : UINT64_MAX;
    ranges.emplace_back(in, cuts[k], k + 1 < cuts.size() ? cuts[k + 1] : end, &done);
  }
  // A UTF-16 part is read as the UTF-8 of its units, each part decoded on
  // the thread that reads it.
  std::vector<utf16source> texts;
  texts.reserve(utf16 ? ranges.size() : 0);
  if (utf16) {
    for (rangesource& range : ranges) texts.emplace_back(range, order);
  }
  std::vector<bytesource*> parts;
  std::vector<const rangesource*> read;
  parts.reserve(ranges.size());
  read.reserve(ranges.size());
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    parts.push_back(utf16 ? static_cast<bytesource*>(&texts[k]) : &ranges[k]);
    read.push_back(&ranges[k]);
  }
  // A file of some megabytes has few words to file: smaller rounds keep
  // what waits in the parcels, and the memory it takes, small.
  readplan fitted = plan;
  fitted.roundbytes = static_cast<std::size_t>(std::min<std::uint64_t>(
      plan.roundbytes, std::max<std::uint64_t>(std::uint64_t{1} << 20, size / cuts.size() / 4)));
  return asread(in, read, readsources(parts, words, err, fitted, onblock));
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
  return readopenfile(*in, words, err, onprogress, plan);
}
