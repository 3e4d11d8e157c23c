// The judge of a scan: each token the splitter hands over is judged by the
// word rules, each group they settle whole is judged by their group form,
// and the accepted words go to the sink in batches.
#ifndef TRELK_WORDJUDGE_H
#define TRELK_WORDJUDGE_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "groupbits.h"
#include "trelk.h"
#include "wordsink.h"
#include "wordtakers.h"

class wordjudge final : public wordtaker {
 public:
  explicit wordjudge(wordsink& sink) : sink_(sink) {}

  void token(const unsigned char* start, std::size_t size, bool broken) override {
    assert(size > 0);
    ++tokens_;
    const std::size_t accepted =
        filter_.acceptsize(size, start[size - 1], broken, hyphensalone(start, size));
    // Written whether accepted or not, and kept by the count: as with the
    // trim, a branch here would be guessed wrong too often.
    batch_[inbatch_] = std::string_view(reinterpret_cast<const char*>(start), accepted);
    inbatch_ += accepted != 0 ? 1u : 0u;
    if (inbatch_ == batchsize) handover();
  }

  bool pendingdrop() const override { return filter_.dropsnext(); }

  unsigned char* judgegroup(unsigned char* group, groupkinds kinds, std::uint64_t begins) override {
    // The batch keeps room for the most words a group can give.
    if (inbatch_ > batchsize - grouprules::mostlongtokens) handover();
    std::string_view* const out = batch_ + inbatch_;
    std::string_view* at = out;
    std::int64_t tokens = groupbits::count(begins);
    unsigned char* runson = nullptr;
    for (begins = grouprules::longenough(begins, ~kinds.separators); begins != 0;
         begins &= begins - 1) {
      const unsigned first = groupbits::lowest(begins);
      const std::uint64_t after = kinds.separators & (~std::uint64_t{0} << first);
      if (after == 0) {
        runson = group + first;
        --tokens;  // counted when it ends
        break;
      }
      const unsigned stop = groupbits::lowest(after);
      const std::uint64_t inside =
          ((std::uint64_t{1} << (stop - 1)) - 1) & (~std::uint64_t{0} << first);
      const std::size_t size = tokenfilter::wordsize(
          stop - first, ((kinds.spaces >> (stop - 1)) & 1) != 0, (kinds.spaces & inside) != 0);
      // Written whether a word or not, and kept by the count: a branch here
      // would be guessed wrong too often.
      *at = std::string_view(reinterpret_cast<const char*>(group + first), size);
      at += size != 0 ? 1 : 0;
    }
    assert(at - out <= static_cast<std::ptrdiff_t>(grouprules::mostlongtokens));
    inbatch_ += static_cast<std::size_t>(at - out);
    tokens_ += tokens;
    return runson;
  }

  void skipped(std::size_t size, unsigned char last, bool broken, bool dash) override {
    ++tokens_;
    // Counted if the rules accept it; no list takes it.
    if (filter_.acceptsize(size, last, broken, dash) > 0) sink_.takeunlisted();
  }

  void endblock() override {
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
