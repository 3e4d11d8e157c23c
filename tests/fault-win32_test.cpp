// Faults that only Windows has, tried on the running program under Windows
// (or Wine), with a second process (windowshelper.cpp): another program that
// holds wordlist.txt open while the list is saved, and a console read ended
// by Ctrl-C, Ctrl-Break or the window closing. (The Linux faults are in
// savefault_test.cpp, diskfault_test.cpp, inputfault_test.cpp and
// processfault_test.cpp.)

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform.h"
#include "scratch.h"
#include "screens.h"

namespace {

using words = std::vector<std::string>;
using clock_type = std::chrono::steady_clock;

const std::filesystem::path helper = std::filesystem::u8path(ORVANTIL_WINDOWSHELPER);

const std::string earlier = listfile({"earlier", "list"});

// The screen in the form screens.h writes it in: LF for CR LF.
std::string aslf(std::string screen) {
  for (std::size_t at = 0; (at = screen.find("\r\n", at)) != std::string::npos;) {
    screen.erase(at, 1);
  }
  return screen;
}

// The size on the screen of `text`, written with CR LF.
std::size_t onscreen(const std::string& text) {
  std::size_t size = text.size();
  for (const char c : text) size += c == '\n' ? 1 : 0;
  return size;
}

class Fault : public workfolder {};

// A program that holds wordlist.txt open without letting it be replaced (a
// virus scanner, the search indexer) makes Windows refuse the rename. The
// save asks again for two seconds: held for half a second, the list is
// saved; held for ten, the program says so, and the old list stays.
TEST_F(Fault, WaitsForAProgramThatHoldsTheList) {
  put("book.txt", "Alpha beta gamma");
  struct Case {
    int hold;  // milliseconds
    bool saved;
  };
  for (const Case c : {Case{500, true}, Case{10000, false}}) {
    SCOPED_TRACE(c.hold);
    put("wordlist.txt", earlier);
    child program;
    std::string err;
    ASSERT_TRUE(program.start(exe, path("work"), &err)) << err;
    ASSERT_TRUE(program.write("book.txt\n"));
    const std::string asked = opening + appendquestion;
    ASSERT_EQ(asked, aslf(program.readto(onscreen(asked))));

    child holder;
    ASSERT_TRUE(holder.start(helper, path("work"), &err)) << err;
    ASSERT_TRUE(holder.write("hold wordlist.txt " + std::to_string(c.hold) + "\n"));
    ASSERT_EQ("held\n", aslf(holder.readto(6)));
    const auto held = clock_type::now();
    ASSERT_TRUE(program.write("\n"));
    const std::string saved = asked + counts(3, 3) + dumping + press;
    const std::string unsaved =
        asked + counts(3, 3) + dumping + notsaved("Permission denied") + press;
    const std::string screen = aslf(program.readto(onscreen(c.saved ? saved : unsaved)));
    const auto waited = clock_type::now() - held;
    if (c.saved) {
      EXPECT_EQ(saved, screen);
      // Not before the holder let go.
      EXPECT_GE(waited, std::chrono::milliseconds(c.hold));
      EXPECT_EQ(listfile({"alpha", "beta", "gamma"}), get("wordlist.txt"));
    } else {
      EXPECT_EQ(unsaved, screen);
      // After two seconds of asking, while the file is still held.
      EXPECT_GE(waited, std::chrono::seconds(2));
      EXPECT_LT(waited, std::chrono::milliseconds(c.hold));
      EXPECT_EQ(earlier, get("wordlist.txt"));
    }
    EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
    ASSERT_TRUE(program.write("c\nc\n"));
    EXPECT_EQ(c.saved ? 0 : 1, program.finish());
    EXPECT_EQ(0, holder.finish());
    EXPECT_EQ(c.saved ? listfile({"alpha", "beta", "gamma"}) : earlier, get("wordlist.txt"));
  }
}

// A book that another program holds open for writing (a download still
// running, an editor that keeps its file open) is not read: the program
// opens its inputs so that no one may write them while they are read, and
// Windows refuses that open while a writer holds the file (a sharing
// violation: "Device or resource busy" in the C library's words), a writer
// that holds only a writable view of it too (a download client that fills
// a file through a mapping, its handle to the file closed). The screen
// gives that reason, and the old list stays. (A writer that comes while the
// book is read is refused instead: Readwordfile in wordfiles_test.cpp.)
TEST_F(Fault, RefusesABookThatAnotherProgramWrites) {
  put("book.txt", "Alpha beta gamma");
  for (const bool mapped : {false, true}) {
    SCOPED_TRACE(mapped ? "a writable view, its handle closed" : "open for writing");
    put("wordlist.txt", earlier);
    HANDLE writer = CreateFileW(path("work/book.txt").c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    HANDLE mapping = nullptr;
    void* view = nullptr;
    if (mapped) {
      mapping = CreateFileMappingW(writer, nullptr, PAGE_READWRITE, 0, 0, nullptr);
      ASSERT_NE(nullptr, mapping);
      view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
      ASSERT_NE(nullptr, view);
      CloseHandle(mapping);
      CloseHandle(writer);
      writer = INVALID_HANDLE_VALUE;
      static_cast<char*>(view)[0] = 'a';
    }
    child program;
    std::string err;
    ASSERT_TRUE(program.start(exe, path("work"), &err)) << err;
    ASSERT_TRUE(program.write("book.txt\nc\n"));
    const int status = program.finish();
    if (view != nullptr) UnmapViewOfFile(view);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_EQ(1, status);
    EXPECT_EQ(opening + notread("Device or resource busy") + press, aslf(program.screen()));
    EXPECT_EQ(earlier, get("wordlist.txt"));
  }
}

// Ctrl-C, Ctrl-Break or the window closing while the program reads the
// console is neither an answer nor the end of the input: the program ends
// at once, as a console program ends on Ctrl-C, and wordlist.txt is what it
// was. (Taken for the end of the input, an interrupted merge question would
// have been a "no", and an unmerged list saved before the process died.) A
// console whose read just fails is the end of the input.
TEST_F(Fault, InterruptedReadsAreNoAnswers) {
  put("book.txt", "Alpha beta gamma");
  put("more.txt", "Delta epsilon");
  const int ctrlc = static_cast<int>(STATUS_CONTROL_C_EXIT);
  const std::string plain = listfile({"alpha", "beta", "gamma"});
  struct Case {
    const char* name;
    std::string script;
    int status;
    std::string screen;  // all of it
    std::string list;
  };
  const Case cases[] = {
      {"Ctrl-C at the file name", "ctrlc\n", ctrlc, opening.substr(0, opening.size() - 2), earlier},
      {"Ctrl-C at the merge question", "type book.txt\nctrlc\n", ctrlc, opening + appendquestion,
       earlier},
      {"Ctrl-C at the dictionary's name", "type book.txt\ntype y\nctrlc\n", ctrlc,
       opening + appendquestion + dictionaryprompt, earlier},
      {"Ctrl-C at the first wait, after the save", "type book.txt\ntype\nctrlc\n", ctrlc,
       opening + appendquestion + counts(3, 3) + dumping + press, plain},
      {"the window closed at the merge question", "type book.txt\nclose\n", ctrlc,
       opening + appendquestion, earlier},
      {"a console that fails at the merge question", "type book.txt\nfail\n", 0, written(3, 3),
       plain},
      {"a whole run", "type book.txt\ntype y\ntype more.txt\ntype c\ntype c\n", 0,
       written(5, 5, true), listfile({"alpha", "beta", "delta", "epsilon", "gamma"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("wordlist.txt", earlier);
    child program;
    std::string err;
    ASSERT_TRUE(program.start(helper, path("work"), &err)) << err;
    ASSERT_TRUE(program.write("console\n" + c.script));
    EXPECT_EQ(c.status, program.finish());
    EXPECT_EQ(c.screen, aslf(program.screen()));
    EXPECT_EQ(c.list, get("wordlist.txt"));
    EXPECT_EQ((words{"book.txt", "more.txt", "wordlist.txt"}), files());
  }
}

}  // namespace
