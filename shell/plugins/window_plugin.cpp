#include "shell/plugins/window_plugin.hpp"

#include <algorithm>
#include <cmath>

#include "shell/app.hpp"
#include "shell/plugins/args.hpp"
#include "shell/plugins/window_queries.hpp"
#include "shell/window.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

struct Target {
  GtkWindow* window;
  const WindowConfig* config;
};

// The window named by args["label"], else the caller's own.
Result<Target, std::string> target_of(PluginCall& call) {
  auto label = optional_text_arg(call.args, "label");
  if (!label) {
    return Err{std::move(label).error()};
  }
  const std::string name = label->value_or(call.window_label);
  const auto& configs = call.app.context().config.windows;
  const auto config = std::find_if(configs.begin(), configs.end(),
                                   [&](const WindowConfig& c) { return c.label == name; });
  Window* window = call.app.window(name);
  if (window == nullptr || config == configs.end()) {
    return Err{"window \"" + name + "\" not found"};
  }
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(window->view()));
  return Target{GTK_WINDOW(toplevel), &*config};
}

Result<int, std::string> coordinate(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_number()) {
    return Err{std::string("missing required key ") + key};
  }
  return static_cast<int>(std::lround(args[key].get<double>()));
}

PluginReply set_focus(PluginCall& call) {
  Window* window = call.app.window(call.window_label);
  if (window == nullptr) {
    return Err{"window \"" + call.window_label + "\" not found"};
  }
  window->present();
  return Json();
}

PluginReply internal_toggle_maximize(PluginCall& call) {
  auto target = target_of(call);
  if (!target) {
    return Err{std::move(target).error()};
  }
  toggle_maximize(target->window, *target->config);
  return Json();
}

PluginReply get_all_windows(PluginCall& call) {
  Json labels = Json::array();
  for (const auto& config : call.app.context().config.windows) {
    if (call.app.window(config.label) != nullptr) {
      labels.push_back(config.label);
    }
  }
  return labels;
}

PluginReply available_monitors(PluginCall&) {
  return all_monitors();
}

PluginReply primary_monitor(PluginCall&) {
  return vq::shell::primary_monitor();
}

PluginReply cursor_position(PluginCall&) {
  return vq::shell::cursor_position();
}

PluginReply monitor_from_point(PluginCall& call) {
  auto x = coordinate(call.args, "x");
  auto y = coordinate(call.args, "y");
  if (!x || !y) {
    return Err{!x ? x.error() : y.error()};
  }
  return monitor_at(*x, *y);
}

constexpr CommandRow kCommands[] = {
    {"set_focus", RunOn::main_thread, set_focus},
    {"internal_toggle_maximize", RunOn::main_thread, internal_toggle_maximize},
    {"get_all_windows", RunOn::main_thread, get_all_windows},
    {"available_monitors", RunOn::main_thread, available_monitors},
    {"primary_monitor", RunOn::main_thread, primary_monitor},
    {"cursor_position", RunOn::main_thread, cursor_position},
    {"monitor_from_point", RunOn::main_thread, monitor_from_point},
};

}  // namespace

WindowPlugin::WindowPlugin() : Plugin("window") {
  add_commands(kCommands);
  // The queries about one window, each answered by window_query under its own name.
  for (const std::string_view query : kWindowQueryNames) {
    add_command(std::string(query), RunOn::main_thread, [query](PluginCall& call) -> PluginReply {
      auto target = target_of(call);
      if (!target) {
        return Err{std::move(target).error()};
      }
      return *window_query(query, target->window, *target->config);
    });
  }
}

}  // namespace vq::shell
