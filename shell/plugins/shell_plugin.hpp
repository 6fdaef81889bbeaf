#pragma once

// Plugin "shell": opens web pages and e-mail addresses with the desktop's default handler.
// Nothing else may be opened: a page that could hand any URL or path to the desktop could start
// any program that a scheme or file type is tied to.

#include <string>
#include <string_view>

#include "result.hpp"
#include "shell/plugin.hpp"

namespace vq::shell {

// Nothing when `url` is an http or https URL with a host, or a mailto URL; else the refusal.
Result<void, std::string> check_openable(std::string_view url);

class ShellPlugin final : public Plugin {
 public:
  ShellPlugin();
};

}  // namespace vq::shell
