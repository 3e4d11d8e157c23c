// Console facts on POSIX systems.

#include <unistd.h>

#include "trelk.h"

bool stderristerminal() { return isatty(STDERR_FILENO) != 0; }
