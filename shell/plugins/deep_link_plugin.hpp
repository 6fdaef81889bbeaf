#pragma once

// Plugin "deep-link": remembers the link in the program's own URL scheme that a later start was
// given, and announces it with the event "deep-link://new-url".

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/plugin.hpp"

namespace vq::shell {

// The rules for recording a link, apart from the application around them.
class DeepLinkState {
 public:
  explicit DeepLinkState(std::vector<std::string> schemes = {});

  void set_schemes(std::vector<std::string> schemes);

  // Records args[1] when `args` (program path first) holds exactly one argument and that
  // argument is a URL in one of the schemes; returns whether it did.
  bool take_arguments(const std::vector<std::string>& args);

  std::optional<std::string> current() const;

 private:
  bool is_link(const std::string& text) const;  // with mutex_ held

  std::vector<std::string> schemes_;  // lower case
  mutable std::mutex mutex_;
  std::optional<std::string> current_;
};

class DeepLinkPlugin final : public Plugin {
 public:
  DeepLinkPlugin();

  // Takes its schemes from the plugin's settings ({"desktop": {"schemes": [...]}}).
  Result<Startup, std::string> start(App& app) override;

  // Hands over a later start's arguments.
  void handle_arguments(App& app, const std::vector<std::string>& args);

  std::optional<std::string> current() const { return state_.current(); }

 private:
  DeepLinkState state_;
};

}  // namespace vq::shell
