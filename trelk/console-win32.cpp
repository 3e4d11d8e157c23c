// The Windows console hands over typed text as UTF-16 (ReadConsoleW). Read as
// bytes, it would come in the console's own code page, which holds only a few
// hundred letters and none of them as UTF-8.

#include "console-win32.h"

#include <io.h>

#include <atomic>
#include <cstdio>
#include <iostream>

#include "console.h"

namespace {

// Set once Windows has told the process that it ends it.
std::atomic<bool> ending{false};

// Ends the program the way Windows' own handler does on Ctrl-C.
[[noreturn]] void endlikectrlc() { ExitProcess(STATUS_CONTROL_C_EXIT); }

}  // namespace

std::size_t readconsole(readconsolefn read, HANDLE console, char16_t* units, std::size_t room) {
  DWORD got = 0;
  // ReadConsoleW leaves the last error alone when it succeeds: an old
  // ERROR_OPERATION_ABORTED must not be taken for a new one.
  SetLastError(ERROR_SUCCESS);
  const BOOL ok = read(console, units, static_cast<DWORD>(room), &got, nullptr);
  const DWORD error = GetLastError();
  // Ctrl-C or Ctrl-Break cuts the read short with nothing in it, while
  // another thread (Windows' handler) ends the process. Taken for the end of
  // the input, it would turn an interrupted merge question into "no", and an
  // unmerged list could be saved before the process dies.
  if (ok && got == 0 && error == ERROR_OPERATION_ABORTED) endlikectrlc();
  if (!ok) {
    // The window closing may break the console before Windows' handler has
    // ended the process.
    if (ending || error == ERROR_OPERATION_ABORTED) endlikectrlc();
    return 0;
  }
  return got;
}

BOOL WINAPI consolectrl(DWORD) {
  ending = true;
  // Not handled here: the next handler, Windows' own, ends the process.
  return FALSE;
}

void openconsole() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode fails for a pipe or a file.
  if (!GetConsoleMode(input, &mode)) return;
  SetConsoleCtrlHandler(consolectrl, TRUE);
  // A console delivers a line at a time; its own limit on one read is tens
  // of KiB.
  static utf16inbuf console(consoletext([input](char16_t* units, std::size_t room) {
                              return readconsole(ReadConsoleW, input, units, room);
                            }),
                            1024);
  std::cin.rdbuf(&console);
}

std::ptrdiff_t writescreen(const char* data, std::size_t size) {
  // Through the C runtime, whose text mode makes each line end CR LF. A
  // Windows console or pipe blocks rather than say "try again": a failure
  // is one, and only its error mark is cleared, so that the next text is
  // tried afresh.
  const std::size_t written = std::fwrite(data, 1, size, stdout);
  if (std::fflush(stdout) == 0 && written == size) return static_cast<std::ptrdiff_t>(written);
  std::clearerr(stdout);
  return -1;
}

bool stderristerminal() { return _isatty(_fileno(stderr)) != 0; }
