#include "shell/plugins/deep_link_plugin.hpp"

#include <glib.h>

#include <algorithm>

#include "shell/app.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

std::vector<std::string> lower_case(std::vector<std::string> schemes) {
  for (auto& scheme : schemes) {
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  }
  return schemes;
}

}  // namespace

DeepLinkState::DeepLinkState(std::vector<std::string> schemes)
    : schemes_(lower_case(std::move(schemes))) {}

void DeepLinkState::set_schemes(std::vector<std::string> schemes) {
  const std::lock_guard lock(mutex_);
  schemes_ = lower_case(std::move(schemes));
}

bool DeepLinkState::is_link(const std::string& text) const {
  if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    return false;
  }
  const char* scheme = g_uri_peek_scheme(text.c_str());  // lower case
  return scheme != nullptr && std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end();
}

bool DeepLinkState::take_arguments(const std::vector<std::string>& args) {
  const std::lock_guard lock(mutex_);
  if (args.size() != 2 || !is_link(args[1])) {
    return false;
  }
  current_ = args[1];
  return true;
}

std::optional<std::string> DeepLinkState::current() const {
  const std::lock_guard lock(mutex_);
  return current_;
}

DeepLinkPlugin::DeepLinkPlugin() : Plugin("deep-link") {
  add_command("get_current", RunOn::worker, [this](PluginCall&) -> PluginReply {
    const auto link = current();
    return link ? Json::array({*link}) : Json();
  });
}

Result<Startup, std::string> DeepLinkPlugin::start(App& app) {
  const auto& plugins = app.context().config.plugins;
  const auto settings = plugins.find(name());
  std::vector<std::string> schemes;
  if (settings != plugins.end()) {
    const Json& desktop = settings->second.value("desktop", Json::object());
    for (const auto& scheme : desktop.value("schemes", Json::array())) {
      if (!scheme.is_string()) {
        return Err{std::string("the deep-link schemes must be texts")};
      }
      schemes.push_back(scheme.get<std::string>());
    }
  }
  state_.set_schemes(std::move(schemes));
  return Startup::go_on;
}

void DeepLinkPlugin::handle_arguments(App& app, const std::vector<std::string>& args) {
  if (state_.take_arguments(args)) {
    // Nobody may be listening yet; the link stays available through get_current.
    (void)app.emit("deep-link://new-url", Json::array({args[1]}));
  }
}

}  // namespace vq::shell
