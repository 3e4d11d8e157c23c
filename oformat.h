// Console pacing shared by the dialogue: empty lines that push text up the
// screen, and the wait for the letter 'c'.
#ifndef OFORMAT_H
#define OFORMAT_H

#include <iostream>

// Writes `l` line ends, each flushed, so the screen grows as the user reads.
// Nothing for 0 or less.
inline void md(int l, std::ostream& out = std::cout) {
  for (int i = 0; i < l; ++i) out << std::endl;
}

// Shows the continue prompt and waits until a lower-case 'c' is read.
// Blanks and line ends are skipped, every other character before the 'c' is
// discarded, and whatever follows the 'c' stays for the next read. The wait
// also ends when the input ends or fails, so a script that runs out of
// answers never hangs here.
inline void pressc(std::istream& in = std::cin, std::ostream& out = std::cout) {
  out << "Press 'c' and then ENTER to continue!\n" << std::flush;
  char c = 0;
  while (in >> c) {
    if (c == 'c') return;
  }
}

#endif  // OFORMAT_H
