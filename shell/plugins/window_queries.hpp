#pragma once

// What the window plugin answers about a GTK window and the monitors, in physical pixels.
// Nothing here moves, resizes, hides or closes a window.

#include <gtk/gtk.h>

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "result.hpp"
#include "shell/app_context.hpp"

namespace vq::shell {

// {name, size: {width, height}, position: {x, y}, workArea: {position, size}, scaleFactor}
nlohmann::json monitor_json(GdkMonitor* monitor);
nlohmann::json all_monitors();
nlohmann::json primary_monitor();
// The monitor that holds the point, or null.
nlohmann::json monitor_at(int x, int y);
nlohmann::json cursor_position();

// The plugin's queries about one window.
inline constexpr std::array<std::string_view, 19> kWindowQueryNames{
    "is_closable",     "is_decorated",   "is_enabled",     "is_focused",   "is_fullscreen",
    "is_maximizable",  "is_maximized",   "is_minimizable", "is_minimized", "is_resizable",
    "is_visible",      "inner_position", "outer_position", "inner_size",   "outer_size",
    "current_monitor", "scale_factor",   "theme",          "title"};

// The answer to one of kWindowQueryNames about `window`; nothing for any other name.
std::optional<nlohmann::json> window_query(std::string_view name, GtkWindow* window,
                                           const WindowConfig& config);

// Maximizes or restores a window that may be maximized.
void toggle_maximize(GtkWindow* window, const WindowConfig& config);

}  // namespace vq::shell
