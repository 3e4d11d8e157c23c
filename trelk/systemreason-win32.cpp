// The system's reason on Windows, in the words the C library has for the
// same condition, as the other systems give it.

#include <system_error>

#include "systemreason.h"

std::string systemreason(unsigned long error) {
  return std::error_code(static_cast<int>(error), std::system_category())
      .default_error_condition()
      .message();
}
