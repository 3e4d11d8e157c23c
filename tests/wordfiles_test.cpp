// The word files: reading them whole or reporting why not.

#include "wordfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <ios>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "piecesource.h"
#include "plainmodel.h"
#include "platform.h"
#include "runnablesets.h"
#include "savefile.h"
#include "scratch.h"
#include "trelk.h"

namespace {

using words = std::vector<std::string>;

// The store's words, taken out in order (which leaves it empty).
words takewords(wordstore& store) {
  const sortedwords sorted = store.takeordered(1);
  return words(sorted.begin(), sorted.end());
}

TEST(Cutplace, CutsOnlyWhereNoRuleReachesAcross) {
  struct Case {
    std::string bytes;
    std::size_t cut;
  };
  const Case cases[] = {
      {"alpha beta", 5},
      {"  alpha", 0},            // a separator with no token before it
      {"half-\nword rest", 10},  // not after the hyphen: after the whole word
      {"- - x\ty", 5},
      {"----", 0},
      {"word", 0},
      {"", 0},
      {"a\r\nb", 1},
      {std::string("\0\0 b", 4), 2},  // NUL belongs to tokens
      {"\xC3\xA4 b", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.cut, cutplace(c.bytes.data(), c.bytes.size()));
  }
}

// A file is cut after each even share, at the first cut within reach; a
// share whose place holds no cut, or cannot be read, or whose cut falls on
// or before the last one, joins the part before it.
TEST(Cutsof, CutsAfterEachShareWhereARuleAllows) {
  // Two shares over x's with a cut at the end: at the last byte within
  // reach of the middle, and one byte past it.
  const std::string inreach = "ab " + std::string(2 * cutreach - 2, 'x') + " cd";
  const std::string pastreach = "ab " + std::string(2 * cutreach, 'x') + " cd";
  struct Case {
    const char* name;
    std::string bytes;
    int count;
    std::uint64_t bad;
    std::vector<std::uint64_t> cuts;
  };
  const Case cases[] = {
      {"one part", "alpha beta gamma", 1, UINT64_MAX, {0}},
      {"two parts", "alpha beta gamma", 2, UINT64_MAX, {0, 10}},
      {"three parts", "aaaa bbbb cccc dddd eeee ffff", 3, UINT64_MAX, {0, 14, 19}},
      {"only past the middle", "abcd efgh", 2, UINT64_MAX, {0}},
      {"no separator", "abcdefghijkl", 3, UINT64_MAX, {0}},
      {"not after a hyphen", "ab-\ncd-\nef gh", 2, UINT64_MAX, {0, 10}},
      {"one cut for three shares", "a bcdefghijklmnopqrstuvwx y", 4, UINT64_MAX, {0, 25}},
      {"more parts than bytes", "ab cd", 8, UINT64_MAX, {0, 2}},
      {"a failed read", "aaaa bbbb cccc dddd", 2, 12, {0}},
      {"a cut at the edge of reach", inreach, 2, UINT64_MAX, {0, 2 * cutreach + 1}},
      {"a cut out of reach", pastreach, 2, UINT64_MAX, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.cuts, cutsof(memoryfile(c.bytes, c.bad), c.count));
  }
}

// The bytes of `units` in `order`, without a mark.
std::string utf16bytes(const std::u16string& units, byteorder order) {
  return plainutf16file(units, order == byteorder::big).substr(2);
}

// A UTF-16 text is cut where its UTF-8 would be: at a separator unit after
// a unit that is neither a separator nor a hyphen, looked at as whole units
// in the file's order. A unit that merely has a separator's or a hyphen's
// byte in it is no separator or hyphen, and the units of a surrogate pair
// are never cut between.
TEST(Cutplaceutf16, CutsBetweenWholeUnitsWhereTheUtf8WouldBeCut) {
  struct Case {
    const char* name;
    std::u16string units;
    std::size_t cut;
  };
  const Case cases[] = {
      {"after a word", u"alpha beta", 10},
      {"no token before", u"  alpha", 0},
      {"not after a hyphen", u"half-\nword rest", 20},
      {"after a surrogate pair", u"\U0001F600 b", 4},
      {"after a lone high surrogate", u"\xd800 b", 2},
      {"units with a space's byte are letters", u"ab\u0920\u2009\u200a\u0a20cd x", 16},
      {"units with a hyphen's byte are letters", u"ab\u2d2d cd", 6},
      {"a hyphen before a space is no cut", u"ab- cd ef", 12},
      {"NUL belongs to tokens", std::u16string(u"\0\0 b", 4), 4},
      {"no separator", u"word", 0},
      {"nothing", u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (byteorder order : {byteorder::little, byteorder::big}) {
      SCOPED_TRACE(order == byteorder::little ? "little-endian" : "big-endian");
      const std::string bytes = utf16bytes(c.units, order);
      EXPECT_EQ(c.cut, cutplaceutf16(bytes.data(), bytes.size(), order));
      // Half a unit at the end is no unit to cut at.
      const std::string odd = bytes + ' ';
      EXPECT_EQ(c.cut, cutplaceutf16(odd.data(), odd.size(), order));
    }
  }
}

// A UTF-16 file is cut just past its mark first, then after each even share
// of the units, always at an even offset.
TEST(Cutsofutf16, CutsAfterTheMarkAndAtEvenOffsets) {
  struct Case {
    const char* name;
    std::u16string units;
    int count;
    std::vector<std::uint64_t> cuts;
  };
  const Case cases[] = {
      {"one part", u"alpha beta gamma", 1, {2}},
      {"a mark alone", u"", 3, {2}},
      // Shares of 19 bytes: each search starts on a unit, not inside one.
      {"three parts", u"aaaa bbbb cccc dddd eeee ffff", 3, {2, 30, 50}},
      {"more parts than units", u"ab cd", 8, {2, 6}},
      {"no separator", u"abcdefghijkl", 3, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (byteorder order : {byteorder::little, byteorder::big}) {
      SCOPED_TRACE(order == byteorder::little ? "little-endian" : "big-endian");
      const std::string file = plainutf16file(c.units, order == byteorder::big);
      EXPECT_EQ(c.cuts, cutsofutf16(memoryfile(file), c.count, order));
    }
  }
}

// A file read in parts, a part a thread: any number of parts on any number
// of threads (more threads than parts, and fewer) gives the plain model's
// words, with the cuts where cutplace puts them, and where it is hardest.
TEST(Readsources, GivesThePlainModelsWordsOnAnyNumberOfThreads) {
  std::string text = "\xEF\xBB\xBFStart ";
  for (int k = 0; k < 4000; ++k) {
    text += "Word" + std::to_string(k % 700) + " plain garden- ers exam-\nple Stays " +
            std::string(static_cast<std::size_t>(k % 3), '-') + " \xEF\xBB\xBFmark ";
  }
  const plainresult expected = plainwordlist({text});
  const memoryfile file(text);
  for (const int partcount : {1, 2, 3, 7}) {
    const std::vector<std::uint64_t> cuts = cutsof(file, partcount);
    ASSERT_EQ(static_cast<std::size_t>(partcount), cuts.size());
    for (const int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(std::to_string(partcount) + " parts, " + std::to_string(threads) + " threads");
      std::vector<rangesource> ranges;
      for (std::size_t p = 0; p < cuts.size(); ++p) {
        ranges.emplace_back(file, cuts[p], p + 1 < cuts.size() ? cuts[p + 1] : UINT64_MAX);
      }
      std::vector<bytesource*> parts;
      for (rangesource& range : ranges) parts.push_back(&range);
      readplan plan;
      plan.threads = threads;
      plan.roundbytes = 4 << 10;  // many rounds
      wordstore store;
      std::string err;
      ASSERT_EQ(readresult::ok, readsources(parts, store, &err, plan)) << err;
      EXPECT_EQ(expected.found, store.found());
      EXPECT_EQ(expected.words, takewords(store));
    }
  }
}

// A read error in any part must come with that part's own reason, and the
// first part's when several fail, on one thread or on several.
TEST(Readsources, KeepsEachPartsReason) {
  const std::string head = "Alpha beta gamma ";
  const std::string tail = "delta epsilon Alpha";
  struct Case {
    const char* name;
    std::size_t firstgood, secondgood;
    readresult result;
    std::string reason;
  };
  const Case cases[] = {
      {"both read", std::string::npos, std::string::npos, readresult::ok, ""},
      {"the second part fails", std::string::npos, 5, readresult::failed, "second"},
      {"the first part fails", 3, std::string::npos, readresult::failed, "first"},
      {"both fail", 3, 5, readresult::failed, "first"},
  };
  for (const Case& c : cases) {
    for (const int threads : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
      piecesource first(head, 0, c.firstgood, "first"), second(tail, 0, c.secondgood, "second");
      readplan plan;
      plan.threads = threads;
      wordstore store;
      std::string err;
      EXPECT_EQ(c.result, readsources({&first, &second}, store, &err, plan));
      EXPECT_EQ(c.reason, err);
      // What was read is counted, failed or not: no more distinct words
      // than words found.
      EXPECT_GE(store.found(), store.size());
      if (c.result == readresult::ok) {
        // The two parts are one input, as the plain model reads it.
        const plainresult expected = plainwordlist({head + tail});
        EXPECT_EQ(expected.found, store.found());
        EXPECT_EQ(expected.words, takewords(store));
      }
    }
  }
}

// A source may hand its bytes over a few at a time: the words, and the
// UTF-8 mark at the start, come out the same.
TEST(Readwords, TakesBytesInPiecesOfAnySize) {
  for (const std::string& text : {std::string("\xEF\xBB\xBFWord, more-\nwords  here\r\n"),
                                  std::string("\xEF\xBB\xBF"), std::string("\xEF\xBB"),
                                  std::string("\xEF\xBB\xBF"
                                              "a"),
                                  std::string("Ab"), std::string("\xEF\xBB\xBFHello")}) {
    const plainresult expected = plainwordlist({text});
    for (const std::size_t piece : {1u, 2u, 3u, 4u}) {
      SCOPED_TRACE(std::to_string(text.size()) + " bytes in pieces of " + std::to_string(piece));
      piecesource in(text, piece);
      wordstore store;
      std::string err;
      EXPECT_EQ(plainhastokens(text) ? readresult::ok : readresult::notoken,
                readwords(in, store, &err));
      EXPECT_EQ(expected.found, store.found());
      EXPECT_EQ(expected.words, takewords(store));
    }
  }
}

// A read that fails at any byte at all, in pieces of any size, is reported
// with its reason, never taken for the end of the file.
TEST(Readwords, ReportsAReadErrorAtEveryByte) {
  const std::string text = "\xEF\xBB\xBFWord, more-\nwords  here\r\n";
  for (const std::size_t piece : {1u, 3u, 1000u}) {
    for (std::size_t good = 0; good <= text.size(); ++good) {  // at the end too
      SCOPED_TRACE(std::to_string(good) + " good bytes in pieces of " + std::to_string(piece));
      piecesource in(text, piece, good);
      wordstore store;
      std::string err;
      EXPECT_EQ(readresult::failed, readwords(in, store, &err));
      EXPECT_EQ("Input/output error", err);
    }
  }
  // After a whole block of words, too.
  const std::size_t block = 1 << 20;
  const std::string big = "Alpha " + std::string(block, ' ') + "beta gamma delta";
  piecesource late(big, 0, block + 10);
  wordstore store;
  std::string err;
  EXPECT_EQ(readresult::failed, readwords(late, store, &err));
  piecesource whole(big);
  EXPECT_EQ(readresult::ok, readwords(whole, store, &err));
}

class Readwordfile : public scratch {};

TEST_F(Readwordfile, CountsAcceptedAndDistinctWords) {
  // A word of the shortest size, written three ways, among tokens a byte
  // shorter (one with a trailing mark) and the halves of a broken word.
  std::string garden = "garden";
  while (garden.size() < shortestword) garden += garden;
  garden.resize(shortestword);
  std::string upper = garden, capital = garden;
  for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
  capital[0] = upper[0];
  const std::string shorter(shortestword - 1, 'o');
  write("book.txt", "\xEF\xBB\xBF" + shorter + " " + capital + ", the " + garden + "; " + upper +
                        ". " + shorter + " " + garden + "-\nway " + shorter + ".");
  wordstore count;
  std::string err;
  ASSERT_EQ(readresult::ok, readwordfile(path("book.txt"), count, &err));
  EXPECT_EQ(shortestword <= 3 ? 4 : 3, count.found());  // "the" is a word when 3 bytes are
  const sortedwords sorted = count.takeordered();
  const words expected = shortestword <= 3 ? words{garden, "the"} : words{garden};
  EXPECT_EQ(expected, words(sorted.begin(), sorted.end()));
}

TEST_F(Readwordfile, FailsOnAFileWithoutTokens) {
  write("empty.txt", "");
  write("blank.txt", " \r\n\t\n");
  write("bom.txt", "\xEF\xBB\xBF\n");
  std::filesystem::create_directory(path("folder"));
  write("book.txt", "Some words");
  const std::string cut("book.txt\0junk", 13);  // names no file, though its start does
  const std::pair<std::string, readresult> cases[] = {
      {"empty.txt", readresult::notoken},   {"blank.txt", readresult::notoken},
      {"bom.txt", readresult::notoken},     {"folder", readresult::missing},
      {"missing.txt", readresult::missing}, {cut, readresult::missing}};
  for (const auto& [name, result] : cases) {
    SCOPED_TRACE(name);
    wordstore count;
    std::string err;
    EXPECT_EQ(result, readwordfile(path(name), count, &err));
  }
  // One token passes even when it is no word.
  write("one.txt", "I");
  wordstore count;
  std::string err;
  EXPECT_EQ(readresult::ok, readwordfile(path("one.txt"), count, &err));
  EXPECT_EQ(0, count.found());
}

// Text of many words, some said again, enough for a file that takes many
// blocks to read in one part, or in three.
std::string changingtext() {
  std::string text;
  for (int k = 0; k < 60000; ++k) {
    text += "Word" + std::to_string(k % 9000) + " and garden" + std::to_string(k % 13) + "\n";
  }
  return text;
}

// The UTF-16 file (little-endian, with its mark) of an ASCII text.
std::string asutf16(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (const char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

// The ways a file is read: in one part on this thread, in three parts on
// three threads, or decoded from UTF-16, whole or in three parts.
struct readshape {
  const char* name;
  bool parts, utf16;
};
const readshape readshapes[] = {{"in one part", false, false},
                                {"in parts", true, false},
                                {"as UTF-16", false, true},
                                {"as UTF-16 in parts", true, true}};

readplan planfor(const readshape& shape) {
  readplan plan;
  plan.threads = 3;
  plan.parallelbytes = shape.parts ? 1 : UINT64_MAX;
  plan.roundbytes = 64 << 10;
  return plan;
}

// A file written to while it is read gives words of no one version of it:
// it must be reported changed, whichever way it is read, and whichever sign
// shows the change (a read that ends short of the size, bytes past it, or
// the system's word that it is no longer as opened). Each sign is tried
// alone, so that a reader that overlooks one fails here. A file left alone
// is read as ever.
TEST(Readopenfile, SeesAFileWrittenWhileItIsRead) {
  const std::string text = changingtext();
  const words whole = plainwordlist({text}).words;
  const auto shrink = [](std::string& bytes) { bytes.resize(bytes.size() / 3); };
  const auto grow = [](std::string& bytes) { bytes += " appended words\n"; };
  const auto rewrite = [](std::string& bytes) {
    std::replace(bytes.begin(), bytes.end(), 'a', 'e');
  };
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
    bool told;
    readresult result;
  };
  const Case cases[] = {
      {"left alone", nullptr, false, readresult::ok},
      {"shrunk, and the system says so", shrink, true, readresult::changed},
      {"shrunk, a read ending short", shrink, false, readresult::changed},
      {"grown, and the system says so", grow, true, readresult::changed},
      {"grown, bytes past the size", grow, false, readresult::changed},
      {"rewritten in place, and the system says so", rewrite, true, readresult::changed},
  };
  for (const readshape& shape : readshapes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(shape.name) + ", " + c.name);
      // Changed after the mark and the looks for cuts, while blocks are read.
      const changingfile file(shape.utf16 ? asutf16(text) : text, 4, c.change, c.told);
      wordstore store;
      std::string err;
      EXPECT_EQ(c.result, readopenfile(file, store, &err, {}, planfor(shape))) << err;
      EXPECT_EQ("", err);
      if (c.result == readresult::ok) {
        EXPECT_EQ(whole, takewords(store));
      }
    }
  }
}

// A file whose bytes need not keep to the size its system states (/proc
// states 0, /sys 4096) is read to its end, in one part, whichever way it
// would be read else, whatever it states: none, more bytes than it has, or
// fewer. Written while it is read, it is still seen changed. A file that
// keeps to its size and gives other bytes has changed.
TEST(Readopenfile, ReadsAFileWhoseStatedSizeIsNoneToItsEnd) {
  const std::string text = changingtext();
  const words whole = plainwordlist({text}).words;
  const auto grow = [](std::string& bytes) { bytes += " appended words\n"; };
  struct Case {
    const char* name;
    std::uint64_t stated;
    bool sized;
    readresult result;
  };
  const std::uint64_t size = text.size();
  const Case cases[] = {
      {"stated as 0", 0, false, readresult::ok},
      {"stated as more", 4 * size, false, readresult::ok},
      {"stated as fewer", size / 3, false, readresult::ok},
      {"stated as 0, and kept to", 0, true, readresult::changed},
      {"stated as more, and kept to", 4 * size, true, readresult::changed},
      {"stated as fewer, and kept to", size / 3, true, readresult::changed},
  };
  for (const readshape& shape : readshapes) {
    const std::string bytes = shape.utf16 ? asutf16(text) : text;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(shape.name) + ", " + c.name);
      const statedfile file(bytes, shape.utf16 ? 2 * c.stated : c.stated, c.sized);
      wordstore store;
      std::string err;
      EXPECT_EQ(c.result, readopenfile(file, store, &err, {}, planfor(shape))) << err;
      if (c.result == readresult::ok) {
        EXPECT_EQ(whole, takewords(store));
      }
    }
    SCOPED_TRACE(std::string(shape.name) + ", written while read");
    const changingfile written(bytes, 4, grow, true, false);
    wordstore store;
    std::string err;
    EXPECT_EQ(readresult::changed, readopenfile(written, store, &err, {}, planfor(shape)));
  }
}

// The same on a real file, changed by another thread between two blocks of
// the read: cut short, appended to, or rewritten in place (the same size, a
// new modification time). On Windows the file is open for reading alone,
// so the write must fail instead, and the read is whole.
TEST_F(Readwordfile, SeesAFileWrittenWhileItIsRead) {
  const std::string text = changingtext();
  const words whole = plainwordlist({text}).words;
  using changefn = std::function<bool(const std::filesystem::path&)>;
  struct Case {
    const char* name;
    changefn change;  // true when the file was changed
  };
  const Case cases[] = {
      {"cut short",
       [](const std::filesystem::path& file) {
         std::error_code error;
         std::filesystem::resize_file(file, std::filesystem::file_size(file) / 3, error);
         return !error;
       }},
      {"appended to",
       [](const std::filesystem::path& file) {
         std::ofstream out(file, std::ios::binary | std::ios::app);
         out << " appended words\n";
         out.flush();
         return out.good();
       }},
      {"rewritten in place",
       [](const std::filesystem::path& file) {
         std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
         out.seekp(0);
         out << "WORD";
         out.flush();
         return out.good();
       }},
  };
  for (const readshape& shape : readshapes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(shape.name) + ", " + c.name);
      write("book.txt", shape.utf16 ? asutf16(text) : text);
      // An old time, so that any write gives a new one.
      std::filesystem::last_write_time(
          path("book.txt"), std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
      bool tried = false;
      std::atomic<bool> changed{false}, done{false};
      std::thread writer;
      const auto onprogress = [&](std::uint64_t, std::uint64_t) {
        if (tried) return;
        tried = true;
        // As another program writes: on Linux its open waits until the read
        // lets go of its lease, which the read does when it next looks.
        writer = std::thread([&] {
          changed = c.change(path("book.txt"));
          done = true;
        });
        awaitwriter(path("book.txt"), done);
      };
      wordstore store;
      std::string err;
      const readresult result =
          readwordfile(path("book.txt"), store, &err, onprogress, planfor(shape));
      ASSERT_TRUE(tried);
      writer.join();
      if (onwindows) {
        EXPECT_FALSE(changed) << "written while open for reading alone";
        EXPECT_EQ(readresult::ok, result) << err;
        EXPECT_EQ(whole, takewords(store));
      } else {
        EXPECT_TRUE(changed);
        EXPECT_EQ(readresult::changed, result) << err;
      }
    }
  }
}

// No false alarm: a file that nobody writes is read whole, whatever its
// modification time says, in the future or this very moment included.
TEST_F(Readwordfile, ReadsAFileLeftAloneWhateverItsTime) {
  const std::string text = changingtext();
  const words whole = plainwordlist({text}).words;
  const auto now = std::filesystem::file_time_type::clock::now();
  const std::pair<const char*, std::filesystem::file_time_type> times[] = {
      {"now", now},
      {"a day ahead", now + std::chrono::hours(24)},
      {"years ago", now - std::chrono::hours(24 * 3000)}};
  for (const readshape& shape : readshapes) {
    for (const auto& [name, time] : times) {
      SCOPED_TRACE(std::string(shape.name) + ", " + name);
      write("book.txt", shape.utf16 ? asutf16(text) : text);
      std::filesystem::last_write_time(path("book.txt"), time);
      wordstore store;
      std::string err;
      EXPECT_EQ(readresult::ok, readwordfile(path("book.txt"), store, &err, {}, planfor(shape)))
          << err;
      EXPECT_EQ(whole, takewords(store));
    }
  }
}

}  // namespace
