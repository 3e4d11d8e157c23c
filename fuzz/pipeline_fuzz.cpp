// Fuzz target: the word pipeline, the way the dialogue runs it.
//
// The input is a text file and an optional dictionary file, each read three
// ways, each way into a wordstore of its own: with readwords, once with the
// plain instruction set, and with readsources in parts cut where cutsof says, parcelling the
// words and meeting for a round after every block (on one thread: starting
// threads would cost each input more than all the rest). The words are then put in
// order with the store's takeordered and written with writelist, the
// dialogue's path. The result must keep the rules that always hold, must be
// the same all three ways, and must equal, byte for byte, what the tests'
// deliberately plain model of the word rules (tests/plainmodel.h) makes of
// the same bytes.
//
// Layout of an input:
//   byte 0     the files hand their bytes over in pieces of at most this
//              many (0: as many as are asked for), so that any reader sees
//              refills at every possible place;
//   byte 1     bit 0: a dictionary file follows the text file;
//              bit 1: the last file read fails with a read error, after the
//              share (bits 2 to 7) / 63 of its bytes;
//   bytes 2-3  the length of the text file, big-endian (cut to what is left);
//   the rest   the text file, then the dictionary file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bytesource.h"
#include "fuzzhelpers.h"
#include "piecesource.h"
#include "plainmodel.h"
#include "runnablesets.h"
#include "savelist.h"
#include "wordfiles.h"
#include "wordorder.h"
#include "wordstore.h"

namespace {

// The reason a failing file gives; it must reach the reader's `err` as it is.
const std::string readfailure = "the disk gave up at this place";

// Where `bytes` are cut into at most `count` parts, by the program's own
// planner (cutsof), checked against a plain statement of the rule: after
// each even share of the size, the first separator within cutreach bytes
// that follows a token not ending in '-', when it lies past the previous cut.
std::vector<std::uint64_t> checkedcuts(const std::string& bytes, int count) {
  const auto separator = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  const auto iscut = [&](std::size_t k) {
    return separator(bytes[k]) && !separator(bytes[k - 1]) && bytes[k - 1] != '-';
  };
  std::vector<std::uint64_t> model = {0};
  for (int t = 1; t < count; ++t) {
    const std::size_t middle =
        bytes.size() / static_cast<std::size_t>(count) * static_cast<std::size_t>(t);
    const std::size_t end = std::min(bytes.size(), middle + cutreach);
    std::size_t k = middle + 1;
    while (k < end && !iscut(k)) ++k;
    if (k < end && k > model.back()) model.push_back(k);
  }
  const std::vector<std::uint64_t> cuts = cutsof(memoryfile(bytes), count);
  check(cuts == model, "the file is cut where the rule does not cut it");
  return cuts;
}

// a < b, bytes compared as unsigned values and a proper prefix first.
bool bytesbefore(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// The rules every word of the list keeps, whatever the input.
void checkword(std::string_view word) {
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

// Takes the words out of `words` in order, checking what holds after any
// reading, finished or failed: no more distinct words than were found, none
// lost or added by the ordering, each keeping the rules, in strictly
// ascending order, and the store left empty.
sortedwords takechecked(wordstore& words) {
  const std::int64_t distinct = words.size();
  check(words.found() >= distinct, "fewer words found than remain");
  sortedwords sorted = words.takeordered(1);
  check(words.size() == 0, "words left in the store after takeordered");
  check(sorted.size() == distinct, "takeordered lost or added words");
  const sortedwords& list = sorted;
  for (std::size_t i = 0; i < static_cast<std::size_t>(list.size()); ++i) {
    checkword(list[i]);
    if (i > 0) check(bytesbefore(list[i - 1], list[i]), "the list is not strictly ascending");
  }
  return sorted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t piece = data[0];
  const bool hasdictionary = (data[1] & 1) != 0;
  const bool fails = (data[1] & 2) != 0;
  const std::size_t share = data[1] >> 2;
  std::size_t textsize = static_cast<std::size_t>(data[2]) << 8 | data[3];
  const std::string rest = bytesof(data + 4, size - 4);
  if (textsize > rest.size()) textsize = rest.size();

  std::vector<std::string> files = {rest.substr(0, textsize)};
  if (hasdictionary) files.push_back(rest.substr(textsize));

  // Keys fixed by the input, so that an input that fails fails again.
  wordstore words(wordkey::fromseed(size)), plainly(wordkey::fromseed(size + 1)),
      inparts(wordkey::fromseed(size + 2));
  bool failed = false;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::string& bytes = files[f];
    const bool failshere = fails && f + 1 == files.size();
    const std::size_t failat = failshere ? bytes.size() * share / 63 : std::string::npos;

    piecesource in(bytes, piece, failat, readfailure);
    std::string err;
    const readresult got = readwords(in, words, &err);
    piecesource in2(bytes, piece, failat, readfailure);
    std::string err2;
    readresult plaingot = readresult::failed;
    plaingot = readwords(in2, plainly, &err2, instructionset{0});
    check(plaingot == got, "the two instruction sets give two results");
    check(err2 == err, "the two instruction sets give two reasons");

    // The same file in parts, the way a big file is read: the part that
    // holds the failing place fails there, the others read to their ends.
    const std::vector<std::uint64_t> cuts = checkedcuts(bytes, 3);
    std::vector<piecesource> sources;
    bool failplaced = false;
    for (std::size_t k = 0; k < cuts.size(); ++k) {
      const std::size_t from = static_cast<std::size_t>(cuts[k]);
      const std::size_t end =
          k + 1 < cuts.size() ? static_cast<std::size_t>(cuts[k + 1]) : bytes.size();
      const std::string_view part = std::string_view(bytes).substr(from, end - from);
      const bool failsinpart = failshere && !failplaced && failat <= end;
      failplaced = failplaced || failsinpart;
      sources.emplace_back(std::string(part), piece,
                           failsinpart ? failat - from : std::string::npos, readfailure);
    }
    std::vector<bytesource*> parts;
    for (piecesource& source : sources) parts.push_back(&source);
    // One thread reads every part, parcelling its words and meeting itself for
    // a round after every block: the parted reader's whole path, without
    // the cost of starting threads for each input (the tests run it on
    // threads).
    readplan plan;
    plan.threads = 1;
    plan.roundbytes = 1;
    std::string err3;
    check(readsources(parts, inparts, &err3, plan) == got,
          "a file read in parts gives another result");
    check(err3 == err, "a file read in parts gives another reason");

    if (failshere) {
      check(got == readresult::failed, "a read error not reported");
      check(err == readfailure, "a read error without its reason");
      failed = true;
    } else {
      check(got == (plainhastokens(bytes) ? readresult::ok : readresult::notoken),
            "a file with tokens taken for missing, or the other way round");
      check(err.empty(), "a reason without a read error");
    }
  }

  const std::int64_t found = words.found();
  const sortedwords sorted = takechecked(words);
  const sortedwords sortedplainly = takechecked(plainly);
  const sortedwords sortedinparts = takechecked(inparts);
  // After a read error the dialogue stops; what was read so far is no list.
  if (failed) return 0;

  const plainresult model = plainwordlist(files);
  const auto ismodel = [&](const sortedwords& list) {
    return std::equal(list.begin(), list.end(), model.words.begin(), model.words.end());
  };
  check(found == model.found, "the found count differs from the plain model");
  check(ismodel(sorted), "the list differs from the plain model");
  check(plainly.found() == model.found,
        "the plain instruction set's count differs from the plain model");
  check(inparts.found() == model.found, "the count read in parts differs from the plain model");
  check(ismodel(sortedinparts), "the list read in parts differs from the plain model");

  std::ostringstream written;
  check(writelist(written, sortedplainly), "writelist failed");
  check(written.str() == listbytes(model.words),
        "the plain instruction set's list differs from the plain model");
  return 0;
}
