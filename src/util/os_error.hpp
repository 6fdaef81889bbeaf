#pragma once

#include <string>

namespace vq {

// The system's message for an errno value with the code after it, as users of the program have
// always seen it: "Permission denied (os error 13)".
std::string os_error_text(int error_number);

}  // namespace vq
