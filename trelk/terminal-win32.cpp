// Console facts on Windows.

#include <io.h>

#include <cstdio>

#include "trelk.h"

bool stderristerminal() { return _isatty(_fileno(stderr)) != 0; }
