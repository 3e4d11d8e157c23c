// The Windows console's reader, open to tests with a fake ReadConsoleW: what
// a read of the console can end with, and what the program makes of it.
#ifndef TRELK_CONSOLE_WIN32_H
#define TRELK_CONSOLE_WIN32_H

#include <windows.h>

#include <cstddef>

// ReadConsoleW, or a fake of it (with the same parameters, whatever the
// headers call the last one).
using readconsolefn = decltype(&ReadConsoleW);

// Reads up to `room` typed units into `units` through `read` from `console`
// and returns how many it read; 0 at the end of the input, or when the
// console cannot be read at all. A read ended by Ctrl-C, Ctrl-Break or the
// window closing is neither an answer nor the end of the input: it never
// returns, and the program ends at once as a console program ends on Ctrl-C
// (exit status STATUS_CONTROL_C_EXIT), before the dialogue goes on to touch
// wordlist.txt. Such a read gives no units with ERROR_OPERATION_ABORTED, or
// fails while Windows ends the process (consolectrl has heard it).
std::size_t readconsole(readconsolefn read, HANDLE console, char16_t* units, std::size_t room);

// The console control handler that openconsole installs: notes that Windows
// is ending the process (Ctrl-C, Ctrl-Break, the window closing, logoff,
// shutdown) and leaves the ending itself to Windows' own handler.
BOOL WINAPI consolectrl(DWORD event);

#endif  // TRELK_CONSOLE_WIN32_H
