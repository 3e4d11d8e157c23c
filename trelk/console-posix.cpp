// Consoles here deliver the bytes typed, UTF-8 on any current system: they
// are read as they are.

#include "console.h"

void openconsole() {}
