#include "shell/plugins/app_plugin.hpp"

#include <webkit2/webkit2.h>

#include "shell/app.hpp"
#include "shell/updater/semver.hpp"

namespace vq::shell {
namespace {

std::string version_text(const SemanticVersion& version) {
  return updater::version_text(updater::version_of(version));
}

}  // namespace

AppPlugin::AppPlugin() : Plugin("app") {
  add_command("name", RunOn::worker, [](PluginCall& call) -> PluginReply {
    return nlohmann::json(call.app.context().package.name);
  });
  add_command("version", RunOn::worker, [](PluginCall& call) -> PluginReply {
    return nlohmann::json(version_text(call.app.context().package.version));
  });
  // The shell is built with the program; what sets it apart is the web engine under it.
  add_command("shell_version", RunOn::worker, [](PluginCall& call) -> PluginReply {
    return nlohmann::json(version_text(call.app.context().package.version) + " (WebKitGTK " +
                          std::to_string(webkit_get_major_version()) + "." +
                          std::to_string(webkit_get_minor_version()) + "." +
                          std::to_string(webkit_get_micro_version()) + ")");
  });
}

}  // namespace vq::shell
