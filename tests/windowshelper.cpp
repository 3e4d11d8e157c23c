// The second process of the Windows fault tests (fault-win32_test.cpp). Its
// standard input says what to be, on its first line:
//
//   hold NAME MILLISECONDS
//     holds the file NAME open for that long, the way a virus scanner or the
//     search indexer does: for reading, letting others read and write it,
//     but not delete or replace it (no FILE_SHARE_DELETE). Says "held" once
//     the file is open.
//
//   console
//     runs the whole dialogue in the current folder, as the program does at
//     a console, but through a fake ReadConsoleW that plays the lines after
//     this one, one read each:
//       type TEXT   the user types TEXT and ENTER (CR LF);
//       ctrlc       Ctrl-C or Ctrl-Break: the read ends with nothing in it
//                   and ERROR_OPERATION_ABORTED;
//       close       the window closes: Windows tells the handler that it ends
//                   the process, and the console breaks under the read;
//       fail        the console fails, with nobody ending the process.
//     After the last line, reads find the input at its end.

#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "console-win32.h"
#include "console.h"
#include "dialogue.h"

namespace {

std::vector<std::string> script;
std::size_t played = 0;

BOOL WINAPI fakereadconsole(HANDLE, LPVOID buffer, DWORD room, LPDWORD got, LPVOID) {
  *got = 0;
  if (played == script.size()) return TRUE;
  const std::string step = script[played++];
  if (step == "ctrlc") {
    SetLastError(ERROR_OPERATION_ABORTED);
    return TRUE;
  }
  if (step == "close") {
    consolectrl(CTRL_CLOSE_EVENT);
    SetLastError(ERROR_BROKEN_PIPE);
    return FALSE;
  }
  if (step == "fail") {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // "type TEXT": ASCII is all the tests type.
  const std::string typed = (step.size() > 5 ? step.substr(5) : "") + "\r\n";
  auto* units = static_cast<char16_t*>(buffer);
  for (const char c : typed) {
    if (*got == room) break;
    units[(*got)++] = static_cast<char16_t>(c);
  }
  return TRUE;
}

int hold(const std::string& name, DWORD milliseconds) {
  const HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::cout << "not held: Windows error " << GetLastError() << std::endl;
    return 1;
  }
  std::cout << "held" << std::endl;
  Sleep(milliseconds);
  CloseHandle(file);
  return 0;
}

}  // namespace

int main() {
  std::string mode;
  std::cin >> mode;
  if (mode == "hold") {
    std::string name;
    DWORD milliseconds = 0;
    std::cin >> name >> milliseconds;
    return hold(name, milliseconds);
  }
  if (mode != "console") return 2;
  std::string line;
  std::getline(std::cin, line);
  while (std::getline(std::cin, line)) script.push_back(line);
  // As openconsole makes it: the console's extras over its reader.
  utf16inbuf console(consoletext([](char16_t* units, std::size_t room) {
                       return readconsole(fakereadconsole, nullptr, units, room);
                     }),
                     1024);
  std::istream in(&console);
  return rundialogue(in, std::cout, {});
}
