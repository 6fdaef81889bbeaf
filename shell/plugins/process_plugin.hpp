#pragma once

// Plugin "process": starts the program again in place of the running one.

#include <string>
#include <vector>

#include "shell/plugin.hpp"

namespace vq::shell {

// Replaces the process image with `program`, `args` as its argument list (its name first). No
// open file passes to the new image, so its single-instance claim starts afresh. Returns only
// on failure, with the reason.
std::string replace_process(const std::string& program, const std::vector<std::string>& args);

class ProcessPlugin final : public Plugin {
 public:
  ProcessPlugin();
};

}  // namespace vq::shell
