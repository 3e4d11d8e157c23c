// The instruction sets a test can split with (the table of
// instructionsets.h, each that this build and processor run), and the
// program's read of one source with a chosen one, through the same read
// plan the program uses.
#ifndef ORVANTIL_TESTS_RUNNABLESETS_H
#define ORVANTIL_TESTS_RUNNABLESETS_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "instructionsets.h"
#include "wordblocks.h"
#include "wordfiles.h"
#include "wordscan.h"

// The instruction sets this build and processor run, the plain one first.
inline std::vector<instructionset> runnablesets() {
  std::vector<instructionset> can;
  for (std::size_t k = 0; k < instructionsets::count; ++k) {
    if (instructiontable::canrun(instructionsets{}, k)) can.push_back({k});
  }
  return can;
}

inline const char* nameof(instructionset how) {
  return instructiontable::nameof(instructionsets{}, how.place);
}

// A plan that splits with `how`.
inline readplan splitwith(instructionset how) {
  readplan plan;
  plan.split = how;
  return plan;
}

// Reads `in` on this thread, as the program reads a small file, split with
// `how`.
inline readresult readwords(bytesource& in, wordstore& words, std::string* err,
                            instructionset how = fastestset()) {
  return readsources({&in}, words, err, splitwith(how));
}

// Every token, unchanged, to `ontoken`: the taker that sees the splitter's
// tokens themselves.
class tokenlist {
 public:
  static constexpr bool judges = false;
  explicit tokenlist(const std::function<void(std::string_view)>& ontoken) : ontoken_(ontoken) {}
  void token(const unsigned char* start, const tokenfacts& t) {
    ++tokens_;
    ontoken_(std::string_view(reinterpret_cast<const char*>(start), t.size));
  }
  void endblock() {}
  std::int64_t tokens() const { return tokens_; }

 private:
  const std::function<void(std::string_view)>& ontoken_;
  std::int64_t tokens_ = 0;
};

// Splits `in` into tokens with `how`, as a scan does, and hands each to
// `ontoken` unchanged, in order. A UTF-8 byte-order mark at the very start
// is skipped.
inline scanned readtokens(bytesource& in, instructionset how,
                          const std::function<void(std::string_view)>& ontoken) {
  tokenlist list(ontoken);
  scanned result;
  result.failure = scanblocks(in, true, how, list);
  result.tokens = list.tokens();
  return result;
}

#endif  // ORVANTIL_TESTS_RUNNABLESETS_H
