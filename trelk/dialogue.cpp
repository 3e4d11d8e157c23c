// The dialogue: every screen of a run, in its order, with its waits.

#include "dialogue.h"

#include <new>
#include <string>
#include <system_error>

#include "../oformat.h"
#include "console.h"
#include "savelist.h"
#include "wordfiles.h"
#include "wordstore.h"

namespace {

// Every fixed text of the dialogue, in the order in which it can appear.
// (The continue prompt lives with pressc.)
constexpr const char* banner =
    "**********************************************************************\n"
    "*                                                                    *\n"
    "*                   ORVANTIL                                         *\n"
    "*   Copyright (c) 2026 the ORVANTIL developers. MIT License: you     *\n"
    "*   may use, copy, change and share this program, which comes with   *\n"
    "*   no warranty. The full terms: LICENSE (LICENSE.txt on Windows).   *\n"
    "*   Help: README.txt beside orvantil.exe, or README.md on Linux.     *\n"
    "**********************************************************************\n";

constexpr const char* greeting = "\nHello :)\n\n";

constexpr const char* introduction =
    "This is a program that will create a file containing a wordlist that\n"
    "can be used as Your cell phone dictionary out of any text file. You\n"
    "will need to place the text file, UTF- 8 encoded, in the same folder\n"
    "in which this executable resides. You can provide an UTF- 8 encoded\n"
    "file by opening any text file in a text editor, a book downloaded from\n"
    "the www.gutenberg.org website for instance, then selecting UTF- 8 encoding\n"
    "in the user interface, and saving it to disk. The most fun with the least\n"
    "problems will be had if the filename doesn't contain spaces and if it's\n"
    "typed with no path(IE textfile.txt).\n\n";

constexpr const char* filenameprompt =
    "Please enter the name of the text file You wish to convert:";

constexpr const char* missingfile =
    "\n\nThe file specified doesn't exist in this folder, or the file is empty!\n"
    "Please make sure that the file specified exists, that it contains text, and\n"
    "run this program again.\n\n";

constexpr const char* appendquestion =
    "Do You wish to append an existing dictionary with the contents\n"
    "of the text file You selected (enter 'y' if You wish to do so)?\n";

constexpr const char* dictionaryprompt =
    "Please enter the name of the dictionary file You wish to append to:\n\n";

constexpr const char* foundtail = " words found!\n\n";

constexpr const char* eliminating = "Eliminating duplicate words...\n\n";

constexpr const char* sorting = "Sorting...";

constexpr const char* remaininghead = "After eliminating duplicate words and sorting ";
constexpr const char* remainingtail = " words remain.";

constexpr const char* dumping =
    "Dumping the words into the file wordlist.txt which can be found\n"
    "in the same folder in which this executable resides...";

constexpr const char* closing =
    "Please open the wordlist.txt file created in the folder in which\n"
    "this executable resides in a text editor, such as Notepad, and\n"
    "remove any punctuation characters the program didn't filter out.\n"
    "Also, review the words in the file and remove words that are misspelt,\n"
    "and save the file to disk encoded as UTF- 8.\n\n"
    "Once done, You can use the User Dictionary Manager to import the file\n"
    "into an Android user autocorrection dictionary for the desired language.\n"
    "From that point on, the phone will suggest corrections while typing.\n"
    "I don't know whether apps such as the User Dictionary Manager exist\n"
    "for Windows mobile phones and iOS, but maybe something can be found.\n\n\n"
    "Cordially,\n"
    "Orvantil";

// Shown in place of the missing-file message when an input file was written
// to while it was read: its words would be of no one version of it. The last
// line is unchangedtail's sentence.
constexpr const char* changedfile =
    "\n\nThe file specified changed while it was being read.\n"
    "Please run this program again once the file is complete (downloaded or saved).\n"
    "Any wordlist.txt that was in this folder before is unchanged.\n\n";

// Shown in place of the missing-file message when an input file fails
// part-way, and in place of the closing screen when wordlist.txt could not be
// replaced; the reason between head and tail is the system's own words.
constexpr const char* unreadablehead = "\n\nThe file specified could not be read: ";
constexpr const char* unsavedhead = "\n\nThe words could not be saved in the file wordlist.txt: ";
constexpr const char* nomemory =
    "\n\nThere is not enough memory for the words of the files specified";
constexpr const char* unchangedtail =
    ".\nAny wordlist.txt that was in this folder before is unchanged.\n\n";
// Reasons of our own for a list not saved, between unsavedhead and
// unchangedtail.
constexpr const char* notafile =
    "it is a device, a pipe or a socket, or a link to one, not a plain file";
constexpr const char* changedduringsave =
    "it, or the link or folder it lies in, was changed while the words were being saved";
constexpr const char* anotherusers =
    "it belongs to another user and lies in a folder that anyone may write to, such as /tmp; "
    "such a file is not replaced";
// In place of the closing screen when the list was replaced but the disk did
// not confirm the rename: the list did change, so no "unchanged" here.
constexpr const char* unconfirmedhead =
    "\n\nThe words were saved in the file wordlist.txt, but the disk did not confirm it: ";
constexpr const char* unconfirmedtail =
    ".\nAfter a power cut the earlier wordlist.txt, if there was one, may be back in its "
    "place.\n\n";

// Reads the input file the user named into `words`. When that fails, says so
// and returns false.
bool readinput(const std::filesystem::path& folder, const typedanswer& name, wordstore& words,
               std::ostream& out) {
  std::string err;
  std::filesystem::path file;
  readresult result = readresult::missing;
  if (!name.whole) {
    // Longer than any name a system takes (readanswer): what was kept of
    // it must not be taken for a name.
    err = std::make_error_code(std::errc::filename_too_long).message();
    result = readresult::failed;
  } else if (typedpath(folder, name.text, &file)) {
    progressline progress;
    result = readwordfile(file, words, &err, [&](std::uintmax_t done, std::uintmax_t total) {
      progress.update(done, total);
    });
  }
  if (result == readresult::ok) return true;
  md(5, out);
  switch (result) {
    case readresult::ok:  // returned above
      break;
    case readresult::missing:
    case readresult::notoken:
      out << missingfile;
      break;
    case readresult::changed:
      out << changedfile;
      break;
    case readresult::failed:
      out << unreadablehead << err << unchangedtail;
      break;
  }
  return false;
}

// The dialogue up to the remaining count: reads the text file and, if the
// user asks for it, the dictionary file, and leaves the distinct words in
// ascending order in `dictsa`. False when an input file is missing, empty,
// changed while read or unreadable; the screen then says so.
bool collectwords(std::istream& in, std::ostream& out, const std::filesystem::path& folder,
                  sortedwords& dictsa) {
  out << banner << greeting << introduction << filenameprompt;
  md(2, out);
  const typedanswer filename = readanswer(in, out);
  md(2, out);

  wordstore words;
  // Typed names are used as they are: opening the file the user names is
  // the whole point, relative names included. Only quotes around a name
  // that names no file are dropped (typedpath).
  if (!readinput(folder, filename, words, out)) return false;

  md(5, out);
  out << appendquestion;
  const typedanswer q = readanswer(in, out);
  // "Y", "yes" and " y " merge too: a yes taken for a no would replace the
  // list merged over months with the new book's words alone. An answer
  // too long to be kept whole is no one's yes.
  if (q.whole && saysyes(q.text)) {
    md(2, out);
    out << dictionaryprompt;
    const typedanswer dictname = readanswer(in, out);
    md(2, out);
    if (!readinput(folder, dictname, words, out)) return false;
  }

  out << std::endl << words.found() << foundtail;
  out << eliminating;
  md(2, out);
  // The elimination's spacing, then the sorting's: the store kept each word
  // once as it came, so nothing is left to do between the two.
  md(2, out);
  out << sorting;
  md(2, out);
  dictsa = words.takeordered();
  out << remaininghead << dictsa.size() << remainingtail << std::endl;
  return true;
}

// The dialogue up to the saved list: true when wordlist.txt was written and
// confirmed on the disk.
bool makelist(std::istream& in, std::ostream& out, const std::filesystem::path& folder) {
  sortedwords dictsa;
  if (!collectwords(in, out, folder, dictsa)) return false;
  md(2, out);
  out << dumping;
  md(2, out);
  std::string err;
  switch (savelist(folder / "wordlist.txt", dictsa, &err)) {
    case saveresult::saved:
      return true;
    case saveresult::unconfirmed:
      out << unconfirmedhead << err << unconfirmedtail;
      return false;
    case saveresult::notafile:
      out << unsavedhead << notafile << unchangedtail;
      return false;
    case saveresult::changed:
      out << unsavedhead << changedduringsave << unchangedtail;
      return false;
    case saveresult::theirs:
      out << unsavedhead << anotherusers << unchangedtail;
      return false;
    case saveresult::failed:
      break;
  }
  out << unsavedhead << err << unchangedtail;
  return false;
}

}  // namespace

int rundialogue(std::istream& in, std::ostream& out, const std::filesystem::path& folder) {
  bool saved = false;
  // Files with more distinct words than memory holds must not crash the
  // program. wordlist.txt is only ever replaced by a complete list (a save
  // that runs out removes its temporary file), and by the time the message
  // shows, the words are freed.
  try {
    saved = makelist(in, out, folder);
  } catch (const std::bad_alloc&) {
    out << nomemory << unchangedtail;
  }
  if (saved) {
    // The list is complete on disk before the first wait, so closing the
    // console there loses nothing.
    pressc(in, out);
    md(20, out);
    out << closing;
    md(5, out);
  }
  pressc(in, out);
  return saved ? 0 : 1;
}
