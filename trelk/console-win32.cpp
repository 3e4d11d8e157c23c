// The Windows console hands over typed text as UTF-16 (ReadConsoleW). Read as
// bytes, it would come in the console's own code page, which holds only a few
// hundred letters and none of them as UTF-8.

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>

#include "console.h"

namespace {

std::size_t readconsole(char16_t* units, std::size_t room) {
  DWORD got = 0;
  if (!ReadConsoleW(GetStdHandle(STD_INPUT_HANDLE), units, static_cast<DWORD>(room), &got,
                    nullptr)) {
    return 0;
  }
  return got;
}

}  // namespace

void openconsole() {
  DWORD mode = 0;
  // GetConsoleMode fails for a pipe or a file.
  if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) return;
  static utf16inbuf console(readconsole);
  std::cin.rdbuf(&console);
}

bool stderristerminal() { return _isatty(_fileno(stderr)) != 0; }
