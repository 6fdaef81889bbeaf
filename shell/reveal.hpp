#pragma once

#include <string>

#include "result.hpp"

namespace vq::shell {

// Shows `path` in the system's file manager with the item selected. The path is made absolute
// and canonical first, which fails with the system's text when nothing is there. Without a file
// manager that can select items, the containing folder opens with the default handler.
Result<void, std::string> reveal_in_file_manager(const std::string& path);

}  // namespace vq::shell
