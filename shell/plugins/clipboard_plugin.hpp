#pragma once

// Plugin "clipboard-manager": plain text on the desktop's CLIPBOARD selection (what Ctrl+C and
// Ctrl+V use), not the primary selection.

#include "shell/plugin.hpp"

namespace vq::shell {

class ClipboardPlugin final : public Plugin {
 public:
  ClipboardPlugin();
};

}  // namespace vq::shell
