#include "shell/plugins/webview_plugin.hpp"

#include "shell/app.hpp"
#include "shell/plugins/args.hpp"
#include "shell/window.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

// Each window holds one view under the window's label.
Result<GtkWidget*, std::string> view_of(PluginCall& call) {
  auto label = optional_text_arg(call.args, "label");
  if (!label) {
    return Err{std::move(label).error()};
  }
  const std::string name = label->value_or(call.window_label);
  Window* window = call.app.window(name);
  if (window == nullptr) {
    return Err{"webview \"" + name + "\" not found"};
  }
  return GTK_WIDGET(window->view());
}

// The view's place in its window, in device pixels.
Result<GtkAllocation, std::string> view_area(PluginCall& call) {
  auto view = view_of(call);
  if (!view) {
    return Err{std::move(view).error()};
  }
  GtkAllocation area{};
  gtk_widget_get_allocation(*view, &area);
  const int scale = gtk_widget_get_scale_factor(*view);
  return GtkAllocation{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
}

PluginReply get_all_webviews(PluginCall& call) {
  Json views = Json::array();
  for (const auto& config : call.app.context().config.windows) {
    if (call.app.window(config.label) != nullptr) {
      views.push_back(Json{{"label", config.label}, {"windowLabel", config.label}});
    }
  }
  return views;
}

PluginReply webview_position(PluginCall& call) {
  auto area = view_area(call);
  if (!area) {
    return Err{std::move(area).error()};
  }
  return Json{{"x", area->x}, {"y", area->y}};
}

PluginReply webview_size(PluginCall& call) {
  auto area = view_area(call);
  if (!area) {
    return Err{std::move(area).error()};
  }
  return Json{{"width", area->width}, {"height", area->height}};
}

// The program ships without the web inspector, so there is nothing to show or hide.
PluginReply internal_toggle_devtools(PluginCall&) {
  return Json();
}

constexpr CommandRow kCommands[] = {
    {"get_all_webviews", RunOn::main_thread, get_all_webviews},
    {"webview_position", RunOn::main_thread, webview_position},
    {"webview_size", RunOn::main_thread, webview_size},
    {"internal_toggle_devtools", RunOn::main_thread, internal_toggle_devtools},
};

}  // namespace

WebviewPlugin::WebviewPlugin() : Plugin("webview") {
  add_commands(kCommands);
}

}  // namespace vq::shell
