#pragma once

// Core plugin "webview": where the page's view sits in its window.

#include "shell/plugin.hpp"

namespace vq::shell {

class WebviewPlugin final : public Plugin {
 public:
  WebviewPlugin();
};

}  // namespace vq::shell
