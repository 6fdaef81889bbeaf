#pragma once

// Core plugin "window": what the page may do with its own window.

#include "shell/plugin.hpp"

namespace vq::shell {

class WindowPlugin final : public Plugin {
 public:
  WindowPlugin();
};

}  // namespace vq::shell
