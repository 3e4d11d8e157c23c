// ORVANTIL: makes a phone's user-dictionary word list out of a text file.
// main only hands the console to the dialogue.

#include <csignal>
#include <iostream>
#include <ostream>

#include "console.h"
#include "dialogue.h"

int main() {
  openconsole();
#ifdef SIGXFSZ
  // A write past the file size limit would otherwise end the program on the
  // spot, silently and with a half-written temporary file; ignored, it fails
  // like a full disk and the dialogue says so.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
  // A screen piped into a program that quits early would otherwise end this
  // one on its next line, before or even during the save. Ignored, the
  // lines go nowhere and the run ends as it would have.
  std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGIO
  // A program that opens a file for writing while it is read breaks the
  // reader's lease, and the system tells the lease's holder with this
  // signal, which would end the program. The reader asks of the lease
  // itself and has the system tell no one, but in the moment between
  // taking a lease and saying so, a signal may still come.
  std::signal(SIGIO, SIG_IGN);
#endif
  // The screen through a screenbuf: a write that fails once must not hide
  // the screens after it, the reason a save failed among them.
  screenbuf screen(writescreen);
  std::ostream out(&screen);
  return rundialogue(std::cin, out, {});
}
