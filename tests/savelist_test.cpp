// Saving the list: one word a line, and wordlist.txt replaced all or
// nothing.

#include "savelist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform.h"
#include "savefile.h"
#include "scratch.h"
#include "wordlists.h"

namespace {

using words = std::vector<std::string>;

TEST(Writelist, OneWordALine) {
  std::ostringstream out;
  EXPECT_TRUE(writelist(out, sortedlist({"alpha", "beta", "gamma"})));
  const std::string e(listlineend);
  EXPECT_EQ("alpha" + e + "beta" + e + "gamma" + e, out.str());

  std::ostringstream none;
  EXPECT_TRUE(writelist(none, sortedlist({})));
  EXPECT_EQ("", none.str());
}

// A stream buffer that takes `room` bytes and then fails, like a full disk.
class fullbuf : public std::streambuf {
 public:
  explicit fullbuf(std::size_t room) : room_(room) {}

 protected:
  int_type overflow(int_type c) override {
    if (room_ == 0 || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
    --room_;
    return c;
  }

 private:
  std::size_t room_;
};

TEST(Writelist, ReportsAFailedStream) {
  for (std::size_t room : {0u, 3u, 11u}) {
    SCOPED_TRACE(room);
    fullbuf buf(room);
    std::ostream out(&buf);
    EXPECT_FALSE(writelist(out, sortedlist({"alpha", "beta", "gamma"})));
  }
}

// The words "w0000000" on, `count` of them, with a word of `longbytes`
// letters among them when that is not 0.
words manywords(std::size_t count, std::size_t longbytes = 0) {
  words list;
  for (std::size_t i = 0; i < count; ++i) {
    std::string word = std::to_string(i);
    list.push_back("w" + std::string(7 - std::min<std::size_t>(7, word.size()), '0') + word);
  }
  if (longbytes > 0) list.push_back("w" + std::string(longbytes, 'x'));
  return list;
}

std::string linesof(const words& sorted) {
  std::string lines;
  for (const std::string& word : sorted) lines += word + std::string(listlineend);
  return lines;
}

// A list written on many threads is made in pieces, each in its own
// buffer, and written in turns: the lines must come out in order, each
// piece whole and once, whatever the number of pieces and threads, and a
// word too long for a buffer must still be written in its place.
TEST(Writelist, ManyThreadsWriteTheSameLines) {
  struct listcase {
    const char* name;
    std::size_t count;
    std::size_t longbytes;
  };
  const listcase lists[] = {
      {"empty", 0, 0},
      {"one piece", listpiecewords, 0},
      {"a piece and one word", listpiecewords + 1, 0},
      {"many pieces, the last short", 5 * listpiecewords + 7, 0},
      {"a word longer than a buffer", 3 * listpiecewords, std::size_t{3} << 20},
  };
  for (const listcase& c : lists) {
    SCOPED_TRACE(c.name);
    words list = manywords(c.count, c.longbytes);
    const sortedwords sorted = sortedlist(list);
    std::sort(list.begin(), list.end());
    const std::string expected = linesof(list);
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(threads);
      std::ostringstream out;
      EXPECT_TRUE(writelist(out, sorted, threads));
      EXPECT_TRUE(out.str() == expected)
          << out.str().size() << " bytes against " << expected.size();
    }
  }
}

// A stream buffer that counts the bytes it was given, for threads that look
// while others write.
class countbuf : public std::streambuf {
 public:
  std::size_t count() const { return count_.load(); }

 protected:
  std::streamsize xsputn(const char*, std::streamsize size) override {
    count_ += static_cast<std::size_t>(size);
    return size;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++count_;
    return traits_type::not_eof(c);
  }

 private:
  std::atomic<std::size_t> count_{0};
};

// The save asks the disk to begin on what `written` says is written: it is
// called once each piece is in the stream, once a piece on many threads,
// and the last call comes after the whole list.
TEST(Writelist, SaysWhenEachPieceIsWritten) {
  const std::size_t pieces = 5;
  words list = manywords(pieces * listpiecewords - 3);
  const sortedwords sorted = sortedlist(list);
  const std::size_t bytes = linesof(list).size();
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    countbuf buf;
    std::ostream out(&buf);
    std::mutex seen;
    std::vector<std::size_t> counts;
    EXPECT_TRUE(writelist(out, sorted, threads, [&] {
      const std::lock_guard<std::mutex> lock(seen);
      counts.push_back(buf.count());
    }));
    ASSERT_FALSE(counts.empty());
    if (threads > 1) {
      EXPECT_EQ(pieces, counts.size());
    }
    EXPECT_EQ(bytes, *std::max_element(counts.begin(), counts.end()));
    EXPECT_EQ(0, std::count(counts.begin(), counts.end(), std::size_t{0}));
  }
}

// A stream buffer that keeps `room` bytes and then fails, like a full disk.
class keepbuf : public std::streambuf {
 public:
  explicit keepbuf(std::size_t room) : room_(room) {}
  const std::string& kept() const { return kept_; }

 protected:
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    const std::size_t n = std::min(room_ - kept_.size(), static_cast<std::size_t>(size));
    kept_.append(data, n);
    return static_cast<std::streamsize>(n);
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()) || kept_.size() == room_) {
      return traits_type::eof();
    }
    kept_ += traits_type::to_char_type(c);
    return c;
  }

 private:
  std::size_t room_;
  std::string kept_;
};

// A stream that fails in any piece, or at the very end, fails the write on
// many threads too, and what reached it before is the list's beginning, in
// order.
TEST(Writelist, ManyThreadsReportAFailedStream) {
  words list = manywords(4 * listpiecewords + 3);
  const sortedwords sorted = sortedlist(list);
  std::sort(list.begin(), list.end());
  const std::string expected = linesof(list);
  const std::size_t piecebytes = expected.size() / 4;
  const std::size_t rooms[] = {
      0, 1, piecebytes - 1, piecebytes, 2 * piecebytes + 5, expected.size() - 1, expected.size()};
  for (std::size_t room : rooms) {
    SCOPED_TRACE(room);
    keepbuf buf(room);
    std::ostream out(&buf);
    EXPECT_EQ(room == expected.size(), writelist(out, sorted, 4));
    EXPECT_TRUE(expected.compare(0, buf.kept().size(), buf.kept()) == 0);
  }
}

class Savelist : public scratch {};

TEST_F(Savelist, WritesAndReplacesTheFile) {
  std::string err;
  ASSERT_EQ(saveresult::saved, savelist(path("wordlist.txt"), sortedlist({"alpha", "beta"}), &err))
      << err;
  const std::string e(listlineend);
  EXPECT_EQ("alpha" + e + "beta" + e, read("wordlist.txt"));

  ASSERT_EQ(saveresult::saved, savelist(path("wordlist.txt"), sortedlist({}), &err)) << err;
  EXPECT_EQ("", read("wordlist.txt"));
  EXPECT_EQ(words{"wordlist.txt"}, listing());
}

TEST_F(Savelist, LeavesEverythingAsItWasWhenItFails) {
  std::string err;
  // A folder where the list should go.
  std::filesystem::create_directory(path("wordlist.txt"));
  write("wordlist.txt/keep", "mine");
  EXPECT_EQ(saveresult::failed, savelist(path("wordlist.txt"), sortedlist({"alpha"}), &err));
  EXPECT_EQ("Is a directory", err);
  EXPECT_EQ("mine", read("wordlist.txt/keep"));
  EXPECT_EQ(words{"wordlist.txt"}, listing());

  // A folder that does not exist.
  err.clear();
  EXPECT_EQ(saveresult::failed,
            savelist(path("nowhere/wordlist.txt"), sortedlist({"alpha"}), &err));
  EXPECT_EQ("No such file or directory", err);
}

TEST(Istempname, IsTheTargetsNameAndTwelveHexDigits) {
  const std::filesystem::path list = "wordlist.txt";
  struct Case {
    const char* name;
    bool temp;
  };
  const Case cases[] = {
      {"wordlist.txt.orvantil-0123456789ab.tmp", true},
      {"wordlist.txt.orvantil-ffffffffffff.tmp", true},
      {"wordlist.txt.tmp", false},  // the user's, or another program's
      {"wordlist.txt.orvantil-0123456789a.tmp", false},
      {"wordlist.txt.orvantil-0123456789abc.tmp", false},
      {"wordlist.txt.orvantil-0123456789AB.tmp", false},
      {"wordlist.txt.orvantil-0123456789ag.tmp", false},
      {"wordlist.txt.orvantil-0123456789ab.tmp~", false},
      {"wordlist.txt.orvantil-0123456789ab.txt", false},
      {"list.txt.orvantil-0123456789ab.tmp", false},  // another file's
      {"xwordlist.txt.orvantil-0123456789ab.tmp", false},
      {"wordlist.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.temp, istempname(c.name, list));
  }
  EXPECT_TRUE(istempname("list.txt.orvantil-0123456789ab.tmp", "sub/list.txt"));
}

// A temporary name where anything at all stands is passed by: a link is
// never followed (a dangling one would create its target), a file never
// written into or emptied.
TEST_F(Savelist, NeverTakesANameWhereSomethingStands) {
  write("victim.txt", "someone else's file");
  write("wordlist.txt", "old\n");
  const std::string temp = "wordlist.txt.orvantil-0123456789ab.tmp";
  struct Case {
    const char* name;
    std::function<bool()> plant;
    bool stale;  // what a killed run leaves, which the save then removes
  };
  const std::filesystem::path victim = path("victim.txt"), at = path(temp);
  const Case cases[] = {
      {"a file",
       [&] {
         write(temp, "mine");
         return true;
       },
       true},
      {"a folder", [&] { return std::filesystem::create_directory(at); }, false},
      {"a hard link",
       [&] {
         std::filesystem::create_hard_link(victim, at);
         return true;
       },
       false},
      {"a symbolic link",
       [&] {
         std::error_code ec;
         std::filesystem::create_symlink(victim, at, ec);
         return !ec;
       },
       false},
      {"a link to no file yet",
       [&] {
         std::error_code ec;
         std::filesystem::create_symlink(path("made.txt"), at, ec);
         return !ec;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    std::filesystem::remove_all(at, ec);
    // Windows makes symbolic links only with a privilege, and Wine not at all.
    if (!c.plant()) continue;
    listplace place;
    saveresult stopped = saveresult::saved;
    std::string err;
    ASSERT_TRUE(place.find(path("wordlist.txt"), &stopped, &err)) << err;
    tempfile file;
    EXPECT_EQ(tempfile::taken, file.create(place, temp, &err)) << err;
    EXPECT_EQ("someone else's file", read("victim.txt"));
    EXPECT_FALSE(std::filesystem::exists(path("made.txt")));
    // And the save finds a name of its own.
    ASSERT_EQ(saveresult::saved, savelist(path("wordlist.txt"), sortedlist({"alpha"}), &err))
        << err;
    EXPECT_EQ("alpha" + std::string(listlineend), read("wordlist.txt"));
    EXPECT_EQ("someone else's file", read("victim.txt"));
    EXPECT_NE(c.stale, std::filesystem::exists(std::filesystem::symlink_status(at)));
  }
}

// Temporary files that a killed run left are removed; nothing else is, a
// live run's temporary file (locked while it lives) included.
TEST_F(Savelist, RemovesOnlyStaleTemporaryFiles) {
  write("wordlist.txt", "old\n");
  write("wordlist.txt.tmp", "the user's own");
  write("other.txt", "another file");
  write("list.txt.orvantil-0123456789ab.tmp", "another list's");
  write("wordlist.txt.orvantil-0123456789AB.tmp", "no name of ours");
  write("wordlist.txt.orvantil-000000000001.tmp", "half a list from a run that was killed");
  std::filesystem::create_directory(path("wordlist.txt.orvantil-000000000002.tmp"));
  std::filesystem::create_hard_link(path("other.txt"),
                                    path("wordlist.txt.orvantil-000000000003.tmp"));
  std::error_code ec;
  std::filesystem::create_symlink(path("other.txt"), path("wordlist.txt.orvantil-000000000004.tmp"),
                                  ec);
  const bool symlink = !ec;
  // A run that is writing its list right now.
  listplace place;
  saveresult stopped = saveresult::saved;
  std::string err;
  ASSERT_TRUE(place.find(path("wordlist.txt"), &stopped, &err)) << err;
  auto live = std::make_unique<tempfile>();
  ASSERT_EQ(tempfile::created, live->create(place, "wordlist.txt.orvantil-000000000005.tmp", &err))
      << err;
  ASSERT_TRUE(live->append("live", 4, &err)) << err;

  ASSERT_EQ(saveresult::saved, savelist(path("wordlist.txt"), sortedlist({"alpha"}), &err)) << err;
  words expected = {"list.txt.orvantil-0123456789ab.tmp",
                    "other.txt",
                    "wordlist.txt",
                    "wordlist.txt.orvantil-000000000002.tmp",
                    "wordlist.txt.orvantil-000000000003.tmp",
                    "wordlist.txt.orvantil-000000000005.tmp",
                    "wordlist.txt.orvantil-0123456789AB.tmp",
                    "wordlist.txt.tmp"};
  if (symlink) expected.insert(expected.begin() + 5, "wordlist.txt.orvantil-000000000004.tmp");
  EXPECT_EQ(expected, listing());
  EXPECT_EQ("the user's own", read("wordlist.txt.tmp"));
  EXPECT_EQ("another file", read("other.txt"));
  EXPECT_EQ("alpha" + std::string(listlineend), read("wordlist.txt"));

  EXPECT_FALSE(removestale(place, "wordlist.txt.orvantil-000000000005.tmp"));
  // The live run was left to finish its save: the last to finish wins.
  ASSERT_TRUE(live->sync(&err)) << err;
  EXPECT_EQ(saveresult::saved, live->replace(&err)) << err;
  live.reset();
  EXPECT_EQ("live", read("wordlist.txt"));
  expected.erase(
      std::find(expected.begin(), expected.end(), "wordlist.txt.orvantil-000000000005.tmp"));
  EXPECT_EQ(expected, listing());
}

// A killed save over a list of mode 200 leaves a file that its owner may
// write but not read: the owner's next save clears it all the same.
TEST_F(Savelist, RemovesAStaleFileThatMayOnlyBeWritten) {
  write("wordlist.txt", "old\n");
  write("wordlist.txt.orvantil-000000000001.tmp", "half a list from a run that was killed");
  std::filesystem::permissions(path("wordlist.txt.orvantil-000000000001.tmp"),
                               std::filesystem::perms::owner_write);
  std::string err;
  ASSERT_EQ(saveresult::saved, savelist(path("wordlist.txt"), sortedlist({"alpha"}), &err)) << err;
  EXPECT_EQ(words{"wordlist.txt"}, listing());
}

// The place that a save found is looked at again before the rename: the
// save goes on while the name leads to the same file, or to nothing now,
// and stops as `changed` once it leads elsewhere.
TEST_F(Savelist, ChecksThePlaceItFoundBeforeItGoesOn) {
  write("other.txt", "another list\n");
  struct Case {
    const char* name;
    std::function<bool()> change;  // false when this system cannot make it
    bool goeson;
  };
  const Case cases[] = {
      {"left alone", [] { return true; }, true},
      {"written again",
       [&] {
         write("wordlist.txt", "newer\n");
         return true;
       },
       true},
      {"removed", [&] { return std::filesystem::remove(path("wordlist.txt")); }, true},
      {"made a link elsewhere",
       [&] {
         std::filesystem::remove(path("wordlist.txt"));
         std::error_code ec;
         std::filesystem::create_symlink(path("other.txt"), path("wordlist.txt"), ec);
         return !ec;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path("wordlist.txt"));
    write("wordlist.txt", "old\n");
    listplace place;
    saveresult stopped = saveresult::saved;
    std::string err;
    ASSERT_TRUE(place.find(path("wordlist.txt"), &stopped, &err)) << err;
    // Windows makes symbolic links only with a privilege, and Wine not at all.
    if (!c.change()) continue;
    stopped = saveresult::saved;
    EXPECT_EQ(c.goeson, place.check(&stopped, &err)) << err;
    EXPECT_EQ(c.goeson ? saveresult::saved : saveresult::changed, stopped);
  }
  EXPECT_EQ("another list\n", read("other.txt"));
}

// Windows will not replace a read-only file. Neither does the save, on any
// system and for root too: it says so, and writes nothing. (Linux would let
// anyone who may write the folder replace it.)
TEST_F(Savelist, ReportsAReadOnlyList) {
  write("wordlist.txt", "old\n");
  std::filesystem::permissions(path("wordlist.txt"),
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  std::string err;
  EXPECT_EQ(saveresult::failed, savelist(path("wordlist.txt"), sortedlist({"alpha"}), &err));
  EXPECT_EQ("Permission denied", err);
  EXPECT_EQ("old\n", read("wordlist.txt"));
  EXPECT_EQ(words{"wordlist.txt"}, listing());
  std::filesystem::permissions(path("wordlist.txt"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

// A write that fails at any byte at all is reported, never taken for
// success.
TEST(Writelist, ReportsAFailureAtEveryByte) {
  const words list = {"alpha", "beta", "\xc3\xa4pfel"};
  std::size_t total = 0;
  for (const std::string& word : list) total += word.size() + listlineend.size();
  for (std::size_t room = 0; room <= total; ++room) {
    SCOPED_TRACE(room);
    fullbuf buf(room);
    std::ostream out(&buf);
    EXPECT_EQ(room == total, writelist(out, sortedlist(list)));
  }
}

}  // namespace
