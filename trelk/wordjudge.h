// The judge of a scan: each token the splitter hands over is judged by the
// word rules, each group they settle whole by their group form, and the
// accepted words go to the sink in batches.
#ifndef TRELK_WORDJUDGE_H
#define TRELK_WORDJUDGE_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "groupbits.h"
#include "groupkinds.h"
#include "trelk.h"
#include "wordsink.h"
#include "wordsplit.h"

// The word path's taker (wordsplit.h says what a taker is).
class wordjudge {
 public:
  static constexpr bool judges = true;

  explicit wordjudge(wordsink& sink) : sink_(sink) {}

  void token(const unsigned char* start, const tokenfacts& t) {
    assert(t.size > 0);
    ++tokens_;
    const std::size_t accepted = filter_.acceptsize(t);
    // Written whether accepted or not, and kept by the count: as with the
    // trim, a branch here would be guessed wrong too often.
    batch_[inbatch_] = std::string_view(reinterpret_cast<const char*>(start), accepted);
    inbatch_ += accepted != 0 ? 1u : 0u;
    if (inbatch_ == batchsize) handover();
  }

  bool pendingdrop() const { return filter_.dropsnext(); }

  // The tokens shorter than shortestword change nothing, and are only
  // counted.
  unsigned char* judgegroup(unsigned char* group, const groupkinds& kinds, std::uint64_t begins) {
    // The batch keeps room for the most words a group can give.
    if (inbatch_ > batchsize - grouprules::mostlongtokens) handover();
    std::string_view* const out = batch_ + inbatch_;
    std::string_view* at = out;
    const unsigned runson =
        walkgroup(group, kinds, grouprules::longenough(begins, ~kinds.separators),
                  [&](unsigned first, const tokenfacts& t) {
                    const std::size_t size = tokenfilter::settledsize<64>(t);
                    // Written whether a word or not, and kept by the count: a
                    // branch here would be guessed wrong too often.
                    *at = std::string_view(reinterpret_cast<const char*>(group + first), size);
                    at += size != 0 ? 1 : 0;
                  });
    assert(at - out <= static_cast<std::ptrdiff_t>(grouprules::mostlongtokens));
    inbatch_ += static_cast<std::size_t>(at - out);
    // The one that runs on is counted when it ends.
    tokens_ += groupbits::count(begins) - (runson < 64 ? 1 : 0);
    return runson < 64 ? group + runson : nullptr;
  }

  // A token too long to keep, which can never be listed (tokenfilter::
  // neverkept), followed to its end without its bytes.
  void skipped(const tokenfacts& t) {
    ++tokens_;
    // Counted if the rules accept it; no list takes it.
    if (filter_.acceptsize(t) > 0) sink_.takeunlisted();
  }

  void endblock() {
    handover();
    sink_.endblock();
  }

  std::int64_t tokens() const { return tokens_; }

 private:
  void handover() {
    if (inbatch_ > 0) sink_.take(batch_, inbatch_);
    inbatch_ = 0;
  }

  static constexpr std::size_t batchsize = 256;
  static_assert(batchsize >= grouprules::mostlongtokens, "a group's words fit in a batch");
  wordsink& sink_;
  tokenfilter filter_;
  // Counted here, not through a reference: the parts of a file are scanned
  // side by side, and counts that share a cache line would slow every word.
  std::int64_t tokens_ = 0;
  std::size_t inbatch_ = 0;
  std::string_view batch_[batchsize];
};

#endif  // TRELK_WORDJUDGE_H
