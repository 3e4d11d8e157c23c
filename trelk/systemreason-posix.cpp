// The system's reason on POSIX: errno's own words.

#include <system_error>

#include "systemreason.h"

std::string systemreason(int error) { return std::generic_category().message(error); }
