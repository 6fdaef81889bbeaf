#pragma once

#include <cstring>
#include <string>

namespace vq {

// The system's message for an errno value with the code after it, as users of the program have
// always seen it: "Permission denied (os error 13)".
inline std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not live in `buffer`.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace vq
