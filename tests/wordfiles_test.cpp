// The word files: reading them whole or reporting why not.

#include "wordfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <ios>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform.h"
#include "savefile.h"
#include "scratch.h"

namespace {

using words = std::vector<std::string>;

// A stream buffer over `bytes` that delivers the first `good` of them and then
// fails, the way a file buffer reports a disk's read error: by throwing.
class failingbuf : public std::streambuf {
 public:
  // `error` is what the system would leave in errno, on the reading thread.
  failingbuf(std::string bytes, std::size_t good, int error = 0)
      : bytes_(std::move(bytes)), error_(error) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + std::min(good, bytes_.size()));
  }

 protected:
  int_type underflow() override {
    if (gptr() == bytes_.data() + bytes_.size()) return traits_type::eof();
    errno = error_;
    throw std::ios_base::failure("read error");
  }

 private:
  std::string bytes_;
  int error_;
};

// A big file is read in two parts on two threads; a read error in either
// part must come with that part's own reason, not the other thread's.
TEST(Readparts, KeepsEachPartsReason) {
  const std::string head = "Alpha beta gamma ";
  const std::string tail = "delta epsilon Alpha";
  const std::string eio = std::generic_category().message(EIO);
  const std::string enxio = std::generic_category().message(ENXIO);
  struct Case {
    const char* name;
    std::size_t firstgood, secondgood;
    readresult result;
    std::string reason;
  };
  const Case cases[] = {
      {"both read", head.size(), tail.size(), readresult::ok, ""},
      {"the second part fails", head.size(), 5, readresult::failed, enxio},
      {"the first part fails", 3, tail.size(), readresult::failed, eio},
      {"both fail", 3, 5, readresult::failed, eio},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    failingbuf first(head, c.firstgood, EIO), second(tail, c.secondgood, ENXIO);
    std::istream in1(&first), in2(&second);
    wordcount count;
    std::string err;
    EXPECT_EQ(c.result, readparts(in1, in2, head.size(), head.size() + tail.size(), count, &err));
    EXPECT_EQ(c.reason, err);
    if (c.result == readresult::ok) {
      EXPECT_EQ(6, count.found);
      const sortedwords sorted = count.takeordered();
      EXPECT_EQ((words{"alpha", "beta", "delta", "epsilon", "gamma"}),
                words(sorted.words().begin(), sorted.words().end()));
    }
  }
}

TEST(Readwords, TellsAReadErrorFromTheEnd) {
  const std::size_t block = 1 << 20;
  const std::string text = "Alpha " + std::string(block, ' ') + "beta gamma delta";
  struct Case {
    std::size_t good;
    readresult result;
  };
  const Case cases[] = {
      {0, readresult::failed},
      {5, readresult::failed},
      {block + 10, readresult::failed},  // after a whole block of words
      {text.size(), readresult::ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.good);
    failingbuf buf(text, c.good);
    std::istream in(&buf);
    wordcount count;
    std::string err;
    EXPECT_EQ(c.result, readwords(in, count, &err));
    EXPECT_EQ(c.result == readresult::failed, !err.empty());
  }
}

class Readwordfile : public scratch {};

TEST_F(Readwordfile, CountsAcceptedAndDistinctWords) {
  write("book.txt", "\xEF\xBB\xBFThe Garden, the garden; THE GARDEN. Its gate-\nway was old.");
  wordcount count;
  std::string err;
  ASSERT_EQ(readresult::ok, readwordfile(path("book.txt"), count, &err));
  EXPECT_EQ(3, count.found);  // the three gardens; "The", "Its", "was", "old." are short
  const sortedwords sorted = count.takeordered();
  EXPECT_EQ(words{"garden"}, words(sorted.words().begin(), sorted.words().end()));
}

TEST_F(Readwordfile, FailsOnAFileWithoutTokens) {
  write("empty.txt", "");
  write("blank.txt", " \r\n\t\n");
  write("bom.txt", "\xEF\xBB\xBF\n");
  std::filesystem::create_directory(path("folder"));
  write("book.txt", "Some words");
  const std::string cut("book.txt\0junk", 13);  // names no file, though its start does
  for (const std::string& name : std::vector<std::string>{"empty.txt", "blank.txt", "bom.txt",
                                                          "folder", "missing.txt", cut}) {
    SCOPED_TRACE(name);
    wordcount count;
    std::string err;
    EXPECT_EQ(readresult::missing, readwordfile(path(name), count, &err));
  }
  // One token passes even when it is no word.
  write("one.txt", "I");
  wordcount count;
  std::string err;
  EXPECT_EQ(readresult::ok, readwordfile(path("one.txt"), count, &err));
  EXPECT_EQ(0, count.found);
}

}  // namespace

// A read that fails at any byte at all is reported, never taken for the
// end of the file.
TEST(Readwords, ReportsAReadErrorAtEveryByte) {
  const std::string text = "\xEF\xBB\xBFWord, more-\nwords  here\r\n";
  for (std::size_t good = 0; good <= text.size(); ++good) {
    SCOPED_TRACE(good);
    failingbuf buf(text + "x", good);  // the byte after `good` fails
    std::istream in(&buf);
    wordcount count;
    std::string err;
    EXPECT_EQ(readresult::failed, readwords(in, count, &err));
    EXPECT_FALSE(err.empty());
  }
}
