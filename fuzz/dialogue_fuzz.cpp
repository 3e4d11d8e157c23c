// Fuzz target: the whole dialogue, with arbitrary bytes as what the user
// types, over a fixed folder of files.
//
// Whatever is typed, the dialogue must end (no hang, no crash), with status 0
// or 1, and wordlist.txt must afterwards be either exactly the list of the
// files that the answers named, or exactly what it was before; nothing else
// may be left in the folder. The expected list comes from the plain model of
// the word rules that the differential test uses.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dialogue.h"
#include "fuzzhelpers.h"
#include "plainmodel.h"
#include "screens.h"
#include "wordfiles.h"

namespace {

namespace fs = std::filesystem;

const std::string earlier = "earlier\nlist\n";

// A string literal's bytes, NULs included.
template <std::size_t size>
std::string literal(const char (&bytes)[size]) {
  return std::string(bytes, size - 1);
}

struct fixedfile {
  const char* name;
  std::string bytes;
};

// The folder's files: a book, a list to merge, and the awkward ones.
const std::vector<fixedfile> fixedfiles = {
    {"book.txt",
     "\xEF\xBB\xBF"
     "The Lighthouse Keeper\r\n\r\nEvery evening the keeper climbed ninety-two steps, "
     "lit the lamp-\r\nwick and watched the GREY sea. St\xc3\xbcrme kamen; he stayed.\r\n"},
    {"more.txt", "keeper\nlantern\nharbour\nzephyr\n"},
    {"my b\xc3\xb6ok.txt",
     "Brief notes: \xc3\x84rger, Gr\xc3\xbc\xc3\x9f"
     "e, \xd0\xb4\xd0\xb0\n"},
    {"empty.txt", ""},
    {"blank.txt", " \t\r\n\v\f"},
    {"nul.bin", std::string(64, '\0')},
    {"cr.txt", "\r\rfirst\rsecond\r\r"},
    {"sub/inner.txt", "Nested words inside"},
    // Saved as "Unicode" and as "Unicode big endian": a BOM, a surrogate
    // pair, a lone surrogate, CR LF, and half a unit at the end.
    {"unicode.txt", literal("\xFF\xFE"
                            "W\0o\0r\0d\0s\0 \0\xe4\0\x3d\xd8\x00\xde"
                            "x\0x\0x\0\x00\xd8 \0\r\0\n\0K\0e\0e\0p\0e\0r\0!")},
    {"bigendian.txt", literal("\xFE\xFF\0L\0a\0n\0t\0e\0r\0n\0 \0\xc4\0l\0a\0m\0p"
                              "\0 \x04\x14\x04\x30\0 \0z\0e\0p\0h\0y\0r\0\n")},
    {"wordlist.txt", earlier},
};

fs::path makefolder() {
  const fs::path folder =
      fs::temp_directory_path() / ("orvantil-dialogue-fuzz-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "sub");
  fs::create_directories(folder / "folder");
  for (const fixedfile& f : fixedfiles) {
    std::ofstream out(folder / f.name, std::ios::binary);
    out << f.bytes;
    check(out.good(), "cannot write the fixed files");
  }
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(
        fs::temp_directory_path() / ("orvantil-dialogue-fuzz-" + std::to_string(getpid())),
        ignored);
  });
  return folder;
}

std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The name of the file a typed name opens: the name as typed when a file
// has it; else, what pasting adds around a name taken off: first the spaces
// and tabs at either end, when the rest names a file, then one pair of
// double quotes around the rest, whatever is inside them.
std::string typedfile(const fs::path& folder, const std::string& name) {
  struct stat st;
  const auto exists = [&](const std::string& n) { return stat((folder / n).c_str(), &st) == 0; };
  if (exists(name)) return name;
  std::size_t first = 0;
  std::size_t last = name.size();
  while (first < last && (name[first] == ' ' || name[first] == '\t')) ++first;
  while (last > first && (name[last - 1] == ' ' || name[last - 1] == '\t')) --last;
  const std::string bare = name.substr(first, last - first);
  const bool trimmed = bare != name && exists(bare);
  if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"') {
    return trimmed ? bare : bare.substr(1, bare.size() - 2);
  }
  return trimmed && !bare.empty() ? bare : name;
}

// The text of the file a typed name opens, read plainly (a UTF-16 file as
// the UTF-8 it stands for); false when it names no readable file with a
// token in it.
bool contents(const fs::path& folder, const std::string& typed, std::string& text) {
  // The system would cut a name at a NUL byte; the program opens no such name.
  if (typed.find('\0') != std::string::npos) return false;
  const std::string name = typedfile(folder, typed);
  std::string bytes;
  const int fd = open((folder / name).c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char block[4096];
  for (ssize_t got; ok && (got = read(fd, block, sizeof block)) > 0;) {
    bytes.append(block, static_cast<std::size_t>(got));
  }
  close(fd);
  if (!ok) return false;
  text = plaintext(bytes);
  return plainhastokens(text);
}

// True when an answer says yes: "y" or "yes", any case, blanks around.
bool yes(std::string answer) {
  while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\t')) answer.pop_back();
  while (!answer.empty() && (answer[0] == ' ' || answer[0] == '\t')) answer.erase(0, 1);
  for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return answer == "y" || answer == "yes";
}

std::string readfile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path folder = makefolder();
  static const std::vector<std::string> names = listing(folder);
  const std::string typed = bytesof(data, size);

  // The answers as the dialogue reads them: a line each, without its line
  // end and one CR before it.
  std::vector<std::string> answers;
  {
    std::istringstream lines(typed);
    std::string line;
    while (answers.size() < 3 && std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      answers.push_back(line);
    }
    answers.resize(3);
  }
  // A typed name may open any file on the machine, /dev/zero or a pipe
  // included; the fuzzer keeps to its folder, also behind blanks and quotes.
  for (const std::string& answer : answers) {
    const std::size_t start = answer.find_first_not_of(" \t\"");
    if (start != std::string::npos && answer[start] == '/') return -1;
    if (answer.find("..") != std::string::npos) return -1;
  }

  std::vector<std::string> files(1);
  bool complete = contents(folder, answers[0], files[0]);
  if (complete && yes(answers[1])) {
    files.emplace_back();
    complete = contents(folder, answers[2], files[1]);
  }
  std::string expected = earlier;
  std::string tally;  // the counts on the screen
  if (complete) {
    const plainresult model = plainwordlist(files);
    expected = listbytes(model.words);
    tally = counts(model.found, model.words.size());
  }

  std::istringstream in(typed);
  std::ostringstream out;
  const int status = rundialogue(in, out, folder);
  check(status == (complete ? 0 : 1), "the wrong exit status");
  check(readfile(folder / "wordlist.txt") == expected,
        "wordlist.txt is neither the new list nor the earlier one");
  check(listing(folder) == names, "a file was left behind or removed");
  check(out.str().find(tally) != std::string::npos, "the counts on the screen are wrong");
  const std::string screen = out.str();
  check(screen.size() >= press.size() &&
            screen.compare(screen.size() - press.size(), press.size(), press) == 0,
        "the dialogue did not end at its last wait");

  if (complete) {
    std::ofstream reset(folder / "wordlist.txt", std::ios::binary | std::ios::trunc);
    reset << earlier;
    check(reset.good(), "cannot put the earlier list back");
  }
  return 0;
}
