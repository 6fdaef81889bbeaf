#include "shell/plugins/app_plugin.hpp"

#include <webkit2/webkit2.h>

#include "shell/app.hpp"
#include "shell/updater/semver.hpp"

namespace vq::shell {
namespace {

std::string version_text(const SemanticVersion& version) {
  return updater::version_text(updater::version_of(version));
}

PluginReply name(PluginCall& call) {
  return nlohmann::json(call.app.context().package.name);
}

PluginReply version(PluginCall& call) {
  return nlohmann::json(version_text(call.app.context().package.version));
}

// The shell is built with the program; what sets it apart is the web engine under it.
PluginReply shell_version(PluginCall& call) {
  return nlohmann::json(version_text(call.app.context().package.version) + " (WebKitGTK " +
                        std::to_string(webkit_get_major_version()) + "." +
                        std::to_string(webkit_get_minor_version()) + "." +
                        std::to_string(webkit_get_micro_version()) + ")");
}

constexpr CommandRow kCommands[] = {
    {"name", RunOn::worker, name},
    {"version", RunOn::worker, version},
    {"shell_version", RunOn::worker, shell_version},
};

}  // namespace

AppPlugin::AppPlugin() : Plugin("app") {
  add_commands(kCommands);
}

}  // namespace vq::shell
