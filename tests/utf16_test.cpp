// UTF-16 read as UTF-8: the decoder alone, the units of a file in either
// byte order, and whole files through readwordfile, whose list must be byte
// for byte that of the same text saved as UTF-8.

#include "utf16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"
#include "fixturewords.h"
#include "piecesource.h"
#include "plainmodel.h"
#include "scratch.h"
#include "typedunits.h"
#include "wordfiles.h"

namespace {

std::string bytesof(std::vector<std::u16string> pieces, std::size_t block = 1024) {
  utf16inbuf buf(inpieces(std::move(pieces)), block);
  return std::string(std::istreambuf_iterator<char>(&buf), {});
}

TEST(Utf16inbuf, YieldsUtf8) {
  struct Case {
    const char* name;
    std::vector<std::u16string> pieces;
    std::string bytes;
  };
  const Case cases[] = {
      {"ASCII", {u"book.txt"}, "book.txt"},
      {"two bytes",
       {u"Gr\u00fc\u00dfe.txt"},
       "Gr\xc3\xbc\xc3\x9f"
       "e.txt"},
      {"three bytes", {u"\u20ac \u0800 \uffff"}, "\xe2\x82\xac \xe0\xa0\x80 \xef\xbf\xbf"},
      {"two-byte edges", {u"\u007f\u0080\u07ff"}, "\x7f\xc2\x80\xdf\xbf"},
      {"ASCII runs beside letters",
       {u"abcdefgh\u00e4ijklmnop\u00e4"},
       "abcdefgh\xc3\xa4ijklmnop\xc3\xa4"},
      {"surrogate pair", {u"\U0001F600!"}, "\xf0\x9f\x98\x80!"},
      {"surrogate pair split by a read", {u"a\xd83d", u"\xde00z"}, "a\xf0\x9f\x98\x80z"},
      {"highest character", {u"\U0010FFFF"}, "\xf4\x8f\xbf\xbf"},
      {"high surrogate alone", {u"a\xd83dz"}, "a\xef\xbf\xbdz"},
      {"high surrogate at the end", {u"a\xd83d"}, "a\xef\xbf\xbd"},
      {"high surrogate at the end of a read", {u"a\xd83d", u"z"}, "a\xef\xbf\xbdz"},
      {"low surrogate alone", {u"a\xde00z"}, "a\xef\xbf\xbdz"},
      {"two high surrogates", {u"\xd83d\xd83d\xde00"}, "\xef\xbf\xbd\xf0\x9f\x98\x80"},
      {"a reversed pair", {u"\xde00\xd83d"}, "\xef\xbf\xbd\xef\xbf\xbd"},
      {"a mark is a character", {u"\xfeffword"}, "\xef\xbb\xbfword"},
      // A file's text, unlike typing at a console, keeps its CRs and Ctrl-Z.
      {"CR LF stays", {u"c\r\nc\r"}, "c\r\nc\r"},
      {"Ctrl-Z is a character",
       {u"ab\x1a", u"cd"},
       "ab\x1a"
       "cd"},
      {"NUL passes", {std::u16string(u"a\0b", 3)}, std::string("a\0b", 3)},
      {"empty reads end the input", {u"", u"after"}, ""},
      {"nothing", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.bytes, bytesof(c.pieces));
    // Every split of the units into reads gives the same bytes.
    std::u16string whole;
    for (const std::u16string& piece : c.pieces) {
      if (piece.empty()) break;
      whole += piece;
    }
    for (std::size_t block = 2; block <= whole.size() + 1; ++block) {
      SCOPED_TRACE(block);
      EXPECT_EQ(c.bytes, bytesof({whole}, block));
    }
  }
}

// Long input crosses the buffer's own reads.
TEST(Utf16inbuf, KeepsLongTextWhole) {
  std::u16string text;
  std::string bytes;
  for (int i = 0; i < 30000; ++i) {
    text += u"word \u00e4\U0001F600";
    bytes += "word \xc3\xa4\xf0\x9f\x98\x80";
  }
  // Compared whole, but not printed whole.
  const std::string got = bytesof({text}, 4093);
  EXPECT_TRUE(bytes == got) << "got " << got.size() << " bytes";
}

// Every string of three units from a small alphabet of hard ones, against
// the plain decoder of the tests' model.
TEST(Utf16decoder, AgreesWithThePlainModel) {
  const char16_t alphabet[] = {u'a',      u'\x7f',   u'\x80',   u'\x7ff',  u'\x800',
                               u'\xd7ff', u'\xd800', u'\xdbff', u'\xdc00', u'\xdfff',
                               u'\xe000', u'\xfffd', u'\xffff'};
  for (char16_t a : alphabet) {
    for (char16_t b : alphabet) {
      for (char16_t c : alphabet) {
        const std::u16string units = {a, b, c};
        SCOPED_TRACE(::testing::Message() << std::hex << a << " " << b << " " << c);
        EXPECT_EQ(plainutf8(units), bytesof({units}));
        EXPECT_EQ(plainutf8(units), bytesof({units.substr(0, 1), units.substr(1)}));
        EXPECT_EQ(plainutf8(units), bytesof({units.substr(0, 2), units.substr(2)}));
      }
    }
  }
}

namespace {

// Each unit of `hard` (or a surrogate pair) put at every place of runs of
// `lengths` units, the others `letter(k)`, must come out where it was, with
// the letters around it, whole and cut in two there.
void checkhardruns(char16_t (*letter)(std::size_t), std::initializer_list<std::size_t> lengths,
                   std::initializer_list<std::u16string> hard) {
  for (std::size_t length : lengths) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const std::u16string& unit : hard) {
        std::u16string units;
        for (std::size_t k = 0; k < length; ++k) units += letter(k);
        units.replace(at, unit.size(), unit);
        units.resize(length);
        SCOPED_TRACE(::testing::Message()
                     << length << " units, " << std::hex << static_cast<unsigned>(unit[0]) << " at "
                     << std::dec << at);
        ASSERT_EQ(plainutf8(units), bytesof({units}));
        for (const bool shuffles : {false, true}) {
          utf16decoder decoder(shuffles);
          std::string utf8(utf16decoder::room(units.size()), '\0');
          char* const end = decoder.finish(decoder.decode(units.data(), units.size(), utf8.data()));
          utf8.resize(static_cast<std::size_t>(end - utf8.data()));
          ASSERT_EQ(plainutf8(units), utf8) << (shuffles ? "shuffled" : "one at a time");
        }
        // (An empty run ends the units: the cut is one on at the start.)
        const std::size_t cut = std::max<std::size_t>(at, 1);
        ASSERT_EQ(plainutf8(units), bytesof({units.substr(0, cut), units.substr(cut)}));
      }
    }
  }
}

}  // namespace

// Runs of ASCII go through many units at a time: a hard unit at every place
// of runs a little shorter and longer than those strides.
TEST(Utf16decoder, AgreesWithThePlainModelInsideLongRuns) {
  checkhardruns([](std::size_t k) { return static_cast<char16_t>(u'a' + k % 26); },
                {15u, 16u, 17u, 31u, 32u, 33u, 40u},
                {u"\x80", u"\xff", u"\x100", u"\x7ff", u"\x800", u"\xd800", u"\xdc00", u"\xfffd",
                 u"\U0001F600", u"\x7f\x80"});
}

// Letters beyond ASCII go through eight units at a time where the
// processor has the shuffle: a unit that ends such a stride (ASCII, one of
// three UTF-8 bytes, a surrogate, a pair) at every place of runs of Cyrillic
// and spaces a little shorter and longer than it.
TEST(Utf16decoder, AgreesWithThePlainModelInsideRunsBeyondAscii) {
  checkhardruns(
      [](std::size_t k) { return k % 5 == 4 ? u' ' : static_cast<char16_t>(u'\x430' + k % 32); },
      {7u, 8u, 9u, 15u, 16u, 17u, 24u, 25u},
      {u"a", u"ab", u"\x7f", u"\x80", u"\x7ff", u"\x800", u"\xd800", u"\xdc00", u"\U0001F600",
       u"\xffff"});
}

// The UTF-8 that utf16source makes of a file's bytes (after the mark), read
// through it in reads of `room` bytes, and the failure it ended with.
std::string decodedfile(bytesource& file, byteorder order, std::size_t room = 5,
                        std::string* failure = nullptr, std::size_t block = 3) {
  utf16source text(file, order, block);
  std::string utf8;
  std::string buffer(room, '\0');
  for (;;) {
    const readcount got = text.read(buffer.data(), buffer.size());
    utf8.append(buffer, 0, got.bytes);
    if (got.bytes == 0) {
      if (failure != nullptr) *failure = got.failure;
      return utf8;
    }
  }
}

TEST(Utf16source, ReadsEitherByteOrder) {
  struct Case {
    const char* name;
    std::string bytes;
    byteorder order;
    std::string text;
  };
  const Case cases[] = {
      {"little-endian", std::string("h\0i\0\xe4\0\xac\x20", 8), byteorder::little,
       "hi\xc3\xa4\xe2\x82\xac"},
      {"big-endian", std::string("\0h\0i\0\xe4\x20\xac", 8), byteorder::big,
       "hi\xc3\xa4\xe2\x82\xac"},
      {"a pair, little-endian", std::string("\x3d\xd8\x00\xde", 4), byteorder::little,
       "\xf0\x9f\x98\x80"},
      {"a pair, big-endian", std::string("\xd8\x3d\xde\x00", 4), byteorder::big,
       "\xf0\x9f\x98\x80"},
      {"half a unit at the end", std::string("a\0b", 3), byteorder::little, "a\xef\xbf\xbd"},
      {"nothing", "", byteorder::big, ""},
  };
  for (const Case& c : cases) {
    // Bytes that come one at a time split units, and reads of one byte
    // split characters: the text is the same.
    for (const std::size_t piece : {1u, 3u, 100u}) {
      for (const std::size_t room : {1u, 5u, 100u}) {
        SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece) + ", reads of " +
                     std::to_string(room));
        piecesource file(c.bytes, piece);
        EXPECT_EQ(c.text, decodedfile(file, c.order, room));
      }
    }
  }
}

// A read with room for the UTF-8 of many units has them decoded straight
// into it, a smaller one through a few units held back: text of every kind
// of unit, lone surrogates and an odd last byte included, read in rooms on
// both sides of that line and in blocks of units smaller and bigger than
// it, comes out as the plain model decodes it.
TEST(Utf16source, GivesTheSameTextInReadsOfAnySize) {
  std::mt19937 random(45);
  const char16_t kinds[] = {u'a', u' ', u'\x430', u'\x7ff', u'\x4e2d', u'\xd83d', u'\xde00'};
  std::u16string units;
  for (int k = 0; k < 3000; ++k) {
    units += kinds[random() % std::size(kinds)];
  }
  for (const bool big : {false, true}) {
    std::string file = plainutf16file(units, big);
    for (const bool odd : {false, true}) {
      if (odd) file += 'x';
      const std::string expected = plaintext(file);
      for (const std::size_t block : {3u, 64u, 65u, 1000u, 65536u}) {
        for (const std::size_t room : {1u, 61u, 194u, 195u, 196u, 197u, 200u, 1000u, 20000u}) {
          for (const std::size_t piece : {1u, 4097u}) {
            SCOPED_TRACE(::testing::Message()
                         << (big ? "big" : "little") << (odd ? ", odd" : "") << ", blocks of "
                         << block << ", reads of " << room << ", pieces of " << piece);
            piecesource bytes(file.substr(2), piece);
            ASSERT_EQ(expected, decodedfile(bytes, big ? byteorder::big : byteorder::little, room,
                                            nullptr, block));
          }
        }
      }
    }
  }
}

// The text ends at a failed read, which passes its reason on; readwordfile
// then reports the file as unread, whatever came before the failure.
TEST(Utf16source, PassesAFailedReadOn) {
  for (std::size_t good : {0u, 1u, 10u}) {
    SCOPED_TRACE(good);
    piecesource file(plainutf16file(u"Alpha beta gamma", false).substr(2), 4, good);
    std::string failure;
    const std::string text = decodedfile(file, byteorder::little, 5, &failure);
    EXPECT_EQ(0u, std::string("Alpha").find(text));
    EXPECT_EQ("Input/output error", failure);
  }
}

class Utf16file : public scratch {
 protected:
  // The list and the found count that readwordfile makes of a file.
  struct list {
    readresult result;
    std::int64_t found;
    std::vector<std::string> words;
  };
  list readlist(const std::string& name, const std::string& bytes,
                const readplan& plan = readplan()) {
    write(name, bytes);
    wordstore count;
    std::string err;
    list l;
    l.result = readwordfile(path(name), count, &err, {}, plan);
    l.found = count.found();
    const sortedwords sorted = count.takeordered();
    l.words = std::vector<std::string>(sorted.begin(), sorted.end());
    return l;
  }
};

// The ways a UTF-16 file is read: whole, as it is decoded, on this thread;
// or cut into parts, each decoded on a thread of its own.
struct readway {
  const char* name;
  readplan plan;
};
readplan inparts(int threads) {
  readplan plan;
  plan.threads = threads;
  plan.parallelbytes = 1;
  plan.roundbytes = 4 << 10;
  return plan;
}
const readway readways[] = {
    {"whole", readplan()}, {"in 3 parts", inparts(3)}, {"in 8 parts", inparts(8)}};

// The same text saved as UTF-8 and as UTF-16 in both byte orders gives the
// same list, byte for byte, and the plain model's, whether the UTF-16 is
// read whole or in parts.
TEST_F(Utf16file, GivesTheListOfTheSameTextInUtf8) {
  std::u16string big;
  for (int i = 0; i < 200000; ++i) {
    big += u"Gr\u00fc\u00dfe word" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
           u" \U0001F600x-\r\nline \x1a ";
  }
  struct Case {
    const char* name;
    std::u16string text;
  };
  const Case cases[] = {
      {"a book",
       u"Chapter One\r\nIt was a cold, cold morning. The garden-\r\ners were out; "
       u"Gr\u00fc\u00dfe aus M\u00fcnchen! \u041f\u0440\u0438\u0432\u0435\u0442 "
       u"\u03ba\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1"},
      {"a mark inside", u"\xfeffword words\xfeff \xfeffmore"},
      {"characters beyond the first plane", u"\U0001F600\U0001F600 \U00010348\U00010348ab"},
      {"lone surrogates", u"ab\xd800 cd\xdc00\xdc00 \xdbff\xdbff\xdbff \xdfff"},
      {"Ctrl-Z and NUL are characters",
       u"alpha\x1a\x1a beta" + std::u16string(4, u'\0') + u" gamma"},
      {"lines of CR alone", u"\rfirst\rsecond\r\rthird\r"},
      {"many blocks, over the size read in two parts", big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string utf8 = plainutf8(c.text);
    const list expected = readlist("utf8.txt", utf8);
    ASSERT_EQ(readresult::ok, expected.result);
    const plainresult model = plainwordlist({utf8});
    EXPECT_EQ(model.found, expected.found);
    EXPECT_TRUE(model.words == expected.words);
    for (bool bigendian : {false, true}) {
      SCOPED_TRACE(bigendian ? "big-endian" : "little-endian");
      for (const readway& way : readways) {
        SCOPED_TRACE(way.name);
        const list got = readlist("utf16.txt", plainutf16file(c.text, bigendian), way.plan);
        EXPECT_EQ(readresult::ok, got.result);
        EXPECT_EQ(expected.found, got.found);
        // Compared whole, but not printed whole.
        EXPECT_TRUE(expected.words == got.words) << got.words.size() << " words";
      }
    }
  }
}

// Random units, most of them the ones the rules and the decoder care about,
// in files large enough to cross the reader's blocks.
TEST_F(Utf16file, AgreesWithThePlainModelOnRandomText) {
  const std::u16string pieces[] = {
      u"a",      u"Z",      u" ",          u"\n",    u"\r\n",   u"\t",     u"-",
      u"-\n",    u".",      u"'",          u"0",     u"\x1a",   u"\0",     u"\x7f",
      u"\x80",   u"\xe4",   u"\x7ff",      u"\x800", u"\x20ac", u"\xfeff", u"\xfffd",
      u"\xd83d", u"\xde00", u"\U0001F600", u"word",  u"Word",   u"WORD",   u"w\u00f6rd"};
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  for (std::size_t size : {0u, 1u, 7u, 1000u, 70000u, 1200000u}) {
    SCOPED_TRACE(size);
    std::u16string text;
    while (text.size() < size) {
      const std::u16string& piece = pieces[pick(rng)];
      text += piece.empty() ? std::u16string(1, u'\0') : piece;
    }
    const std::string utf8 = plainutf8(text);
    const plainresult model = plainwordlist({utf8});
    for (bool bigendian : {false, true}) {
      for (const readway& way : readways) {
        SCOPED_TRACE(way.name);
        const list got = readlist("utf16.txt", plainutf16file(text, bigendian), way.plan);
        EXPECT_EQ(plainhastokens(utf8) ? readresult::ok : readresult::notoken, got.result);
        EXPECT_EQ(model.found, got.found);
        EXPECT_TRUE(model.words == got.words) << got.words.size() << " words";
      }
    }
  }
}

// Only the two marks make a file UTF-16; a file with any other start is read
// as bytes.
TEST_F(Utf16file, TellsAMarkFromBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    readresult result;
    std::int64_t found;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"a mark alone", "\xFF\xFE", readresult::notoken, 0, {}},
      {"the other mark alone", "\xFE\xFF", readresult::notoken, 0, {}},
      {"a mark and blanks", plainutf16file(u" \r\n\t", false), readresult::notoken, 0, {}},
      {"a mark and half a unit",
       "\xFF\xFE"
       "a",
       readresult::ok,
       0,
       {}},
      {"half a mark", "\xFF", readresult::ok, 0, {}},
      {"half a mark and bytes",
       "\xFF" + textof({"abcd", "efgh"}),
       readresult::ok,
       2,
       {wordof("efgh"), "\xff" + wordof("abcd")}},
      {"the other half",
       "\xFE" + textof({"Abcd", "efgh"}),
       readresult::ok,
       2,
       {wordof("efgh"), "\xfe" + wordof("abcd")}},
      {"a mark the wrong way round for UTF-8",
       "\xFE\xFE" + wordof("abcd"),
       readresult::ok,
       1,
       {"\xfe\xfe" + wordof("abcd")}},
      {"a UTF-8 mark", "\xEF\xBB\xBF" + wordof("Abcd"), readresult::ok, 1, {wordof("abcd")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const list got = readlist("text.txt", c.bytes);
    EXPECT_EQ(c.result, got.result);
    EXPECT_EQ(c.found, got.found);
    EXPECT_EQ(c.words, got.words);
  }
}

// Progress counts the file's bytes, up to its whole size.
TEST_F(Utf16file, ReportsProgressInTheFilesBytes) {
  std::u16string text;
  for (int i = 0; i < 300000; ++i) text += u"Gr\u00fc\u00dfe ";
  const std::string bytes = plainutf16file(text, true);
  write("utf16.txt", bytes);
  wordstore count;
  std::string err;
  std::uintmax_t last = 0, total = 0;
  bool forward = true;
  ASSERT_EQ(readresult::ok, readwordfile(path("utf16.txt"), count, &err,
                                         [&](std::uintmax_t done, std::uintmax_t all) {
                                           forward = forward && done >= last;
                                           last = done;
                                           total = all;
                                         }));
  EXPECT_TRUE(forward);
  EXPECT_EQ(bytes.size(), last);
  EXPECT_EQ(bytes.size(), total);
  EXPECT_EQ(300000, count.found());
}

}  // namespace
