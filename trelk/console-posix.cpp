// Consoles here deliver the bytes typed, UTF-8 on any current system: they
// are read as they are.

#include <unistd.h>

#include "console.h"

void openconsole() {}

bool stderristerminal() { return isatty(STDERR_FILENO) != 0; }
