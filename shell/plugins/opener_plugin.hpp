#pragma once

// Plugin "opener": shows files in the system's file manager for the program's commands.

#include <string>

#include "shell/plugin.hpp"

namespace vq::shell {

class OpenerPlugin final : public Plugin {
 public:
  OpenerPlugin() : Plugin("opener") {}

  Result<void, std::string> reveal(const std::string& path) const;
};

}  // namespace vq::shell
