// The system's reason for a failed call, in the C library's words ("Permission
// denied"), alike on every system: the reason a user is shown, and the one
// the tests expect.
#ifndef TRELK_SYSTEMREASON_H
#define TRELK_SYSTEMREASON_H

#include <string>

// POSIX: the reason for an errno value (systemreason-posix.cpp).
std::string systemreason(int error);
// Windows: the reason for a GetLastError() value, named as the C library
// names the same condition ("Permission denied", not "Access is denied.")
// (systemreason-win32.cpp).
std::string systemreason(unsigned long error);

#endif  // TRELK_SYSTEMREASON_H
