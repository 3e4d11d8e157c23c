// The dialogue: the whole run, from the banner to the last wait.
#ifndef TRELK_DIALOGUE_H
#define TRELK_DIALOGUE_H

#include <filesystem>
#include <istream>
#include <ostream>

// Answers and waits are read from `in`, every screen goes to `out`, and file
// names are taken relative to `folder` (an empty folder takes them as typed).
// Returns the exit status: 0 when wordlist.txt was written, 1 when an input
// file was missing, empty, changed while read or unreadable, memory ran
// out, wordlist.txt could not be written, or it was replaced but the disk
// did not confirm it.
int rundialogue(std::istream& in, std::ostream& out, const std::filesystem::path& folder);

#endif  // TRELK_DIALOGUE_H
