// Fuzz target: the word pipeline, the way the dialogue runs it.
//
// The input is a text file and an optional dictionary file, each read with
// readwords into one wordcount, once with each splitter, and then put in order
// with the set's takeordered and written with writelist, the dialogue's path.
// The result must keep the rules that always hold, and must equal, byte for
// byte, what the tests' deliberately plain model of the word rules
// (tests/plainmodel.h) makes of the same bytes.
//
// Layout of an input:
//   byte 0     the files are served by a stream buffer in pieces of this many
//              bytes (0: all at once), so that any reader sees refills at
//              every possible place;
//   byte 1     bit 0: a dictionary file follows the text file;
//              bit 1: the last file read fails with a read error, after the
//              share (bits 2 to 7) / 63 of its bytes;
//   bytes 2-3  the length of the text file, big-endian (cut to what is left);
//   the rest   the text file, then the dictionary file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ios>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "../tests/plainmodel.h"
#include "savelist.h"
#include "wordfiles.h"

namespace {

// Stops the run with a message; libFuzzer keeps the input that did it.
void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "pipeline_fuzz: %s\n", what);
  std::abort();
}

// Serves `bytes` in pieces of `piece` bytes, and, when `failat` is not npos,
// fails after `failat` bytes the way a file buffer reports a disk's read
// error: by throwing.
class piecebuf : public std::streambuf {
 public:
  piecebuf(const std::string& bytes, std::size_t piece, std::size_t failat)
      : bytes_(bytes), piece_(piece == 0 ? bytes.size() + 1 : piece), failat_(failat) {
    char* base = const_cast<char*>(bytes_.data());
    setg(base, base, base);
  }

 protected:
  int_type underflow() override {
    char* base = const_cast<char*>(bytes_.data());
    const std::size_t at = static_cast<std::size_t>(egptr() - base);
    if (at == failat_) throw std::ios_base::failure("read error");
    if (at == bytes_.size()) return traits_type::eof();
    std::size_t next = at + piece_ < bytes_.size() ? at + piece_ : bytes_.size();
    if (failat_ != std::string::npos && next > failat_) next = failat_;
    setg(base, base + at, base + next);
    return traits_type::to_int_type(*gptr());
  }

 private:
  const std::string& bytes_;
  std::size_t piece_;
  std::size_t failat_;
};

// a < b, bytes compared as unsigned values and a proper prefix first.
bool bytesbefore(const std::string& a, const std::string& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// The rules every word of the list keeps, whatever the input.
void checkword(const std::string& word) {
  check(word.size() >= 4, "a word shorter than four bytes");
  check(word[0] != '\0', "a word that begins with NUL");
  for (char c : word) {
    const unsigned char b = static_cast<unsigned char>(c);
    check(!(b >= 1 && b <= 64), "a byte from 1 to 64 in a word");
    check(!(b >= 'A' && b <= 'Z'), "a capital A to Z in a word");
    check(!(b >= 91 && b <= 96), "a byte from 91 to 96 in a word");
    check(!(b >= 123 && b <= 127), "a byte from 123 to 127 in a word");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t piece = data[0];
  const bool hasdictionary = (data[1] & 1) != 0;
  const bool fails = (data[1] & 2) != 0;
  const std::size_t share = data[1] >> 2;
  std::size_t textsize = static_cast<std::size_t>(data[2]) << 8 | data[3];
  const std::string rest(reinterpret_cast<const char*>(data) + 4, size - 4);
  if (textsize > rest.size()) textsize = rest.size();

  std::vector<std::string> files = {rest.substr(0, textsize)};
  if (hasdictionary) files.push_back(rest.substr(textsize));

  wordcount words, plainly;
  bool failed = false;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::string& bytes = files[f];
    const bool failshere = fails && f + 1 == files.size();
    const std::size_t failat = failshere ? bytes.size() * share / 63 : std::string::npos;
    piecebuf buf(bytes, piece, failat);
    std::istream in(&buf);
    std::string err;
    const readresult got = readwords(in, words, &err);
    piecebuf buf2(bytes, piece, failat);
    std::istream in2(&buf2);
    std::string err2;
    check(readwords(in2, plainly, &err2, scanner::plain) == got,
          "the two splitters give two results");
    if (failshere) {
      check(got == readresult::failed, "a read error not reported");
      check(!err.empty(), "a read error without a reason");
      failed = true;
    } else {
      check(got == (plainhastokens(bytes) ? readresult::ok : readresult::missing),
            "a file with tokens taken for missing, or the other way round");
    }
  }

  const std::int64_t distinct = words.size();
  const std::int64_t found = words.found;
  const sortedwords sorted = words.takeordered();
  const std::vector<std::string> dictsa(sorted.words().begin(), sorted.words().end());
  check(words.size() == 0, "words left in the set after takeordered");
  check(static_cast<std::int64_t>(dictsa.size()) == distinct, "takeordered lost or added words");
  check(found >= distinct, "fewer words found than remain");
  for (std::size_t i = 0; i < dictsa.size(); ++i) {
    checkword(dictsa[i]);
    if (i > 0) check(bytesbefore(dictsa[i - 1], dictsa[i]), "the list is not strictly ascending");
  }
  // After a read error the dialogue stops; what was read so far is no list.
  if (failed) return 0;

  const plainresult model = plainwordlist(files);
  check(found == model.found, "the found count differs from the plain model");
  check(dictsa == model.words, "the list differs from the plain model");
  check(plainly.found == model.found, "the plain splitter's count differs from the plain model");

  std::string expected;
  for (const std::string& word : model.words) {
    expected += word;
    expected += listlineend;
  }
  std::ostringstream written;
  check(writelist(written, plainly.takeordered().words()), "writelist failed");
  check(written.str() == expected, "the plain splitter's list differs from the plain model");
  return 0;
}
