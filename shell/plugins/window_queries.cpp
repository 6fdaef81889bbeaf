#include "shell/plugins/window_queries.hpp"

#include <functional>
#include <map>
#include <string>

#include "shell/glib_ptr.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

Json position(int x, int y) {
  return Json{{"x", x}, {"y", y}};
}
Json size(int width, int height) {
  return Json{{"width", width}, {"height", height}};
}

Json scaled_rectangle(const GdkRectangle& area, int scale) {
  return Json{{"position", position(area.x * scale, area.y * scale)},
              {"size", size(area.width * scale, area.height * scale)}};
}

GdkWindowState window_state(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};
}

bool is_dark_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) {
    return false;
  }
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme, nullptr);
  const GCharPtr owned_theme(theme);
  const std::string name = theme != nullptr ? theme : "";
  return prefer_dark || name.ends_with("-dark") || name.ends_with(":dark");
}

Json inner_position(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  int x = 0;
  int y = 0;
  if (gdk != nullptr) {
    gdk_window_get_origin(gdk, &x, &y);
  }
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  return position(x * scale, y * scale);
}

GdkRectangle frame_of(GtkWindow* window) {
  GdkRectangle frame{};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
    gdk_window_get_frame_extents(gdk, &frame);
  } else {
    gtk_window_get_size(window, &frame.width, &frame.height);
  }
  return frame;
}

Json current_monitor(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr) {
    return Json();
  }
  GdkMonitor* monitor =
      gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(window)), gdk);
  return monitor != nullptr ? monitor_json(monitor) : Json();
}

}  // namespace

Json monitor_json(GdkMonitor* monitor) {
  GdkRectangle geometry{};
  GdkRectangle work_area{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  const Json area = scaled_rectangle(geometry, scale);
  return Json{{"name", model != nullptr ? Json(model) : Json()},
              {"size", area["size"]},
              {"position", area["position"]},
              {"workArea", scaled_rectangle(work_area, scale)},
              {"scaleFactor", static_cast<double>(scale)}};
}

Json all_monitors() {
  Json monitors = Json::array();
  GdkDisplay* display = gdk_display_get_default();
  const int count = display != nullptr ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < count; ++i) {
    monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  }
  return monitors;
}

Json primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) {
    return Json();
  }
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);  // X servers may name none as primary
  }
  return monitor != nullptr ? monitor_json(monitor) : Json();
}

Json monitor_at(int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  const int count = display != nullptr ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const GdkRectangle physical{geometry.x * scale, geometry.y * scale, geometry.width * scale,
                                geometry.height * scale};
    if (x >= physical.x && y >= physical.y && x < physical.x + physical.width &&
        y < physical.y + physical.height) {
      return monitor_json(monitor);
    }
  }
  return Json();
}

Json cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) {
    return position(0, 0);
  }
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return position(x, y);
}

std::optional<Json> window_query(std::string_view name, GtkWindow* window,
                                 const WindowConfig& config) {
  GtkWidget* widget = GTK_WIDGET(window);
  const int scale = gtk_widget_get_scale_factor(widget);
  const std::map<std::string_view, std::function<Json()>> queries{
      {"is_closable", [&] { return Json(gtk_window_get_deletable(window) != FALSE); }},
      {"is_decorated", [&] { return Json(gtk_window_get_decorated(window) != FALSE); }},
      {"is_enabled", [&] { return Json(gtk_widget_get_sensitive(widget) != FALSE); }},
      {"is_focused", [&] { return Json(gtk_window_is_active(window) != FALSE); }},
      {"is_fullscreen",
       [&] { return Json((window_state(window) & GDK_WINDOW_STATE_FULLSCREEN) != 0); }},
      {"is_maximizable",
       [&] { return Json(config.maximizable && gtk_window_get_resizable(window)); }},
      {"is_maximized", [&] { return Json(gtk_window_is_maximized(window) != FALSE); }},
      {"is_minimizable", [&] { return Json(config.minimizable); }},
      {"is_minimized",
       [&] { return Json((window_state(window) & GDK_WINDOW_STATE_ICONIFIED) != 0); }},
      {"is_resizable", [&] { return Json(gtk_window_get_resizable(window) != FALSE); }},
      {"is_visible", [&] { return Json(gtk_widget_get_visible(widget) != FALSE); }},
      {"inner_position", [&] { return inner_position(window); }},
      {"outer_position",
       [&] {
         const GdkRectangle frame = frame_of(window);
         return position(frame.x * scale, frame.y * scale);
       }},
      {"inner_size",
       [&] {
         int width = 0;
         int height = 0;
         gtk_window_get_size(window, &width, &height);
         return size(width * scale, height * scale);
       }},
      {"outer_size",
       [&] {
         const GdkRectangle frame = frame_of(window);
         return size(frame.width * scale, frame.height * scale);
       }},
      {"current_monitor", [&] { return current_monitor(window); }},
      {"scale_factor", [&] { return Json(static_cast<double>(scale)); }},
      {"theme", [&] { return Json(is_dark_theme() ? "dark" : "light"); }},
      {"title",
       [&] {
         const char* title = gtk_window_get_title(window);
         return Json(title != nullptr ? title : "");
       }},
  };
  const auto found = queries.find(name);
  if (found == queries.end()) {
    return std::nullopt;
  }
  return found->second();
}

void toggle_maximize(GtkWindow* window, const WindowConfig& config) {
  if (!config.maximizable || !gtk_window_get_resizable(window)) {
    return;
  }
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

}  // namespace vq::shell
