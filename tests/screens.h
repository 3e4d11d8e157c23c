// The program's screens and wordlist.txt as the tests expect them, written
// out a second time from the program's description rather than taken from
// its source, so that a changed byte in either place shows. Every test that
// looks at a screen takes its texts from here.
//
// The texts are written with LF line ends; on Windows the screen and
// wordlist.txt hold CR LF at every line end instead (textlineend).
#ifndef ORVANTIL_TESTS_SCREENS_H
#define ORVANTIL_TESTS_SCREENS_H

#include <string>
#include <vector>

#include "platform.h"

inline std::string lines(int n) { return std::string(static_cast<std::size_t>(n), '\n'); }

inline const std::string banner =
    "**********************************************************************\n"
    "*                                                                    *\n"
    "*                   ORVANTIL                                         *\n"
    "*   Copyright (c) 2026 the ORVANTIL developers. MIT License: you     *\n"
    "*   may use, copy, change and share this program, which comes with   *\n"
    "*   no warranty. The full terms: LICENSE (LICENSE.txt on Windows).   *\n"
    "*   Help: README.txt beside orvantil.exe, or README.md on Linux.     *\n"
    "**********************************************************************\n";

// What the screen ends with while the program waits for each answer.
inline const std::string filenameprompt =
    "Please enter the name of the text file You wish to convert:\n\n";
inline const std::string appendquestion =
    lines(5) +
    "Do You wish to append an existing dictionary with the contents\n"
    "of the text file You selected (enter 'y' if You wish to do so)?\n";
inline const std::string dictionaryprompt =
    lines(2) + "Please enter the name of the dictionary file You wish to append to:\n\n";
inline const std::string press = "Press 'c' and then ENTER to continue!\n";

inline const std::string greeting = "\nHello :)\n\n";
inline const std::string introduction =
    "This is a program that will create a file containing a wordlist that\n"
    "can be used as Your cell phone dictionary out of any text file. You\n"
    "will need to place the text file, UTF- 8 encoded, in the same folder\n"
    "in which this executable resides. You can provide an UTF- 8 encoded\n"
    "file by opening any text file in a text editor, a book downloaded from\n"
    "the www.gutenberg.org website for instance, then selecting UTF- 8 encoding\n"
    "in the user interface, and saving it to disk. The most fun with the least\n"
    "problems will be had if the filename doesn't contain spaces and if it's\n"
    "typed with no path(IE textfile.txt).\n\n";

// Everything up to and including the blank lines after the file name.
inline const std::string opening = banner + greeting + introduction + filenameprompt + lines(2);

// The question answered 'y', up to and including the blank lines after the
// dictionary's name.
inline const std::string merging = appendquestion + dictionaryprompt + lines(2);

inline const std::string missingfile =
    lines(5) +
    "\n\nThe file specified doesn't exist in this folder, or the file is empty!\n"
    "Please make sure that the file specified exists, that it contains text, and\n"
    "run this program again.\n\n";

// In place of `missingfile`, for a file written to while it was read.
inline const std::string changedfile =
    lines(5) +
    "\n\nThe file specified changed while it was being read.\n"
    "Please run this program again once the file is complete (downloaded or saved).\n"
    "Any wordlist.txt that was in this folder before is unchanged.\n\n";

// The end of every failure message that carries the system's reason.
inline const std::string unchanged =
    ".\nAny wordlist.txt that was in this folder before is unchanged.\n\n";

// In place of `missingfile`, for a file that fails part-way.
inline std::string notread(const std::string& reason) {
  return lines(5) + "\n\nThe file specified could not be read: " + reason + unchanged;
}

// In place of the closing screen when the list could not be saved.
inline std::string notsaved(const std::string& reason) {
  return "\n\nThe words could not be saved in the file wordlist.txt: " + reason + unchanged;
}

// The reasons of the program's own for a list not saved, for notsaved.
inline const std::string notafile =
    "it is a device, a pipe or a socket, or a link to one, not a plain file";
inline const std::string changedduringsave =
    "it, or the link or folder it lies in, was changed while the words were being saved";

// The reason for a name that leads through another user's link to what is
// not theirs, or in a shared folder, for notsaved and notread alike.
inline const std::string foreignlink =
    "its name leads through a link that another user made, to a file that is not theirs or in "
    "a folder that anyone may write to, such as /tmp; such links are not followed";
// The reason for another user's list in a shared folder, for notsaved.
inline const std::string anotherusers =
    "it belongs to another user and lies in a folder that anyone may write to, such as /tmp; "
    "such a file is not replaced";

// In place of the closing screen when the list was replaced, but the disk did
// not confirm it.
inline std::string unconfirmed(const std::string& reason) {
  return "\n\nThe words were saved in the file wordlist.txt, but the disk did not confirm it: " +
         reason +
         ".\nAfter a power cut the earlier wordlist.txt, if there was one, may be back in its "
         "place.\n\n";
}

inline const std::string nomemory =
    "\n\nThere is not enough memory for the words of the files specified" + unchanged;

// The counts, in whatever integer types the caller has them.
template <typename Found, typename Remain>
std::string counts(Found found, Remain remain) {
  return "\n" + std::to_string(found) + " words found!\n\n" + "Eliminating duplicate words...\n\n" +
         lines(2) + lines(2) + "Sorting..." + lines(2) +
         "After eliminating duplicate words and sorting " + std::to_string(remain) +
         " words remain.\n";
}

inline const std::string dumping =
    lines(2) +
    "Dumping the words into the file wordlist.txt which can be found\n"
    "in the same folder in which this executable resides..." +
    lines(2);

inline const std::string closing =
    lines(20) +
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
    "Orvantil" +
    lines(5);

// The screens of a whole run that writes wordlist.txt.
inline std::string written(int found, int remain, bool merged = false) {
  return opening + (merged ? merging : appendquestion) + counts(found, remain) + dumping + press +
         closing + press;
}

// The screens of a whole run that stops at a missing file.
inline std::string stopped(bool atdictionary = false) {
  return opening + (atdictionary ? merging : "") + missingfile + press;
}

// The screens of a whole run whose list could not be saved, for the
// system's reason.
inline std::string unsaved(int found, int remain, const std::string& reason) {
  return opening + appendquestion + counts(found, remain) + dumping + notsaved(reason) + press;
}

// wordlist.txt as the program writes it on this platform.
inline std::string listfile(const std::vector<std::string>& list) {
  std::string bytes;
  for (const std::string& word : list) bytes += word + std::string(textlineend);
  return bytes;
}

#endif  // ORVANTIL_TESTS_SCREENS_H
