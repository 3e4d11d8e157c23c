// docs/messages.md quotes the program's screens for its readers, each in a
// block of its own: held here to the screens as the other tests hold the
// program to them (screens.h), so that neither changes alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "screens.h"

namespace {

// What stands in a quote for a count or for the system's reason.
const std::string placeholder = "…";

// `text` without the line ends around it: a screen as a reader sees it,
// apart from the empty lines that set it off from the next.
std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of('\n');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of('\n') + 1 - first);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

struct screen {
  const char* name;
  std::string text;
};

// Every screen the program can show, with the placeholder for what varies.
// A new screen goes here with its quote in docs/messages.md.
std::vector<screen> everyscreen() {
  // The counts' four screens, their numbers made placeholders.
  const std::string countsshown =
      replaced(replaced(counts(111111, 222222), "111111", placeholder), "222222", placeholder);
  std::vector<std::string> countparts;
  for (std::size_t at = 0; at < countsshown.size();) {
    const std::size_t end = std::min(countsshown.find("\n\n", at), countsshown.size());
    if (!trimmed(countsshown.substr(at, end - at)).empty()) {
      countparts.push_back(countsshown.substr(at, end - at));
    }
    at = end + 1;
  }
  EXPECT_EQ(4U, countparts.size()) << countsshown;
  countparts.resize(4);
  return {
      {"the banner", banner},
      {"the greeting", greeting},
      {"the introduction", introduction},
      {"the file-name prompt", filenameprompt},
      {"the merge question", appendquestion},
      {"the prompt for the list to merge", dictionaryprompt},
      {"the found count", countparts[0]},
      {"the elimination notice", countparts[1]},
      {"the sorting notice", countparts[2]},
      {"the remaining count", countparts[3]},
      {"the dumping notice", dumping},
      {"the wait", press},
      {"the closing screen", closing},
      {"a missing or empty file", missingfile},
      {"a file changed while read", changedfile},
      {"a file that could not be read", notread(placeholder)},
      {"another user's link to a file", notread(foreignlink)},
      {"not enough memory", nomemory},
      {"a list not saved", notsaved(placeholder)},
      {"a list not saved: no plain file", notsaved(notafile)},
      {"a list not saved: changed during the save", notsaved(changedduringsave)},
      {"a list not saved: another user's link", notsaved(foreignlink)},
      {"a list not saved: another user's list in a shared folder", notsaved(anotherusers)},
      {"a list saved but not confirmed", unconfirmed(placeholder)},
  };
}

// The fenced blocks of a Markdown text, each without its fences.
std::vector<std::string> quotedblocks(const std::string& markdown) {
  std::vector<std::string> blocks;
  std::string block;
  bool inside = false;
  for (std::size_t at = 0; at < markdown.size();) {
    std::size_t end = markdown.find('\n', at);
    if (end == std::string::npos) end = markdown.size();
    const std::string line = markdown.substr(at, end - at);
    at = end + 1;
    if (line.rfind("```", 0) == 0) {
      if (inside) blocks.push_back(block);
      block.clear();
      inside = !inside;
    } else if (inside) {
      block += line + "\n";
    }
  }
  EXPECT_FALSE(inside) << "a block is not closed";
  return blocks;
}

TEST(Messages, QuotesEveryScreenAsTheProgramShowsIt) {
  std::ifstream in(std::filesystem::u8path(ORVANTIL_MESSAGES), std::ios::binary);
  ASSERT_TRUE(in.good()) << ORVANTIL_MESSAGES;
  const std::string markdown{std::istreambuf_iterator<char>(in), {}};
  const std::vector<std::string> blocks = quotedblocks(markdown);
  const std::vector<screen> screens = everyscreen();

  // Each quote is one whole screen, byte for byte: no paraphrase, no line
  // left out or added.
  for (const std::string& block : blocks) {
    bool found = false;
    for (const screen& s : screens) found = found || trimmed(block) == trimmed(s.text);
    EXPECT_TRUE(found) << "quoted in docs/messages.md, but no screen of the program:\n" << block;
  }
  // And each screen is quoted.
  for (const screen& s : screens) {
    SCOPED_TRACE(s.name);
    bool quoted = false;
    for (const std::string& block : blocks) quoted = quoted || trimmed(block) == trimmed(s.text);
    EXPECT_TRUE(quoted) << "not quoted in docs/messages.md:\n" << trimmed(s.text);
  }
}

}  // namespace
