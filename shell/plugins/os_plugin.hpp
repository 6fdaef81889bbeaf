#pragma once

// Plugin "os": facts about the system the program runs on. The page learns the system's type
// without a command, from the bridge ("linux").

#include <optional>
#include <string>
#include <string_view>

#include "shell/plugin.hpp"

namespace vq::shell {

// "de_DE.UTF-8@euro" → "de-DE"; nothing for the C and POSIX locales.
std::optional<std::string> bcp47_from_locale(std::string_view locale);

class OsPlugin final : public Plugin {
 public:
  OsPlugin();
};

}  // namespace vq::shell
