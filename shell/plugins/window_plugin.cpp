#include "shell/plugins/window_plugin.hpp"

#include "shell/app.hpp"
#include "shell/window.hpp"

namespace vq::shell {

WindowPlugin::WindowPlugin() : Plugin("window") {
  add_command("set_focus", RunOn::main_thread, [](PluginCall& call) -> PluginReply {
    Window* window = call.app.window(call.window_label);
    if (window == nullptr) {
      return Err{"window \"" + call.window_label + "\" not found"};
    }
    window->present();
    return nlohmann::json();
  });
}

}  // namespace vq::shell
