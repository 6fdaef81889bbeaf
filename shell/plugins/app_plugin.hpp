#pragma once

// Core plugin "app": the program's name and version.

#include "shell/plugin.hpp"

namespace vq::shell {

class AppPlugin final : public Plugin {
 public:
  AppPlugin();
};

}  // namespace vq::shell
