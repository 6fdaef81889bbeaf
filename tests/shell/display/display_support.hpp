#pragma once

// For tests on the private display that main() starts.

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <thread>

namespace vq::shell::testing {

inline bool display_ready = false;

#define VQ_REQUIRE_DISPLAY()                                  \
  if (!::vq::shell::testing::display_ready) {                 \
    GTEST_SKIP() << "Xvfb is not installed or did not start"; \
  }

// Runs the main loop until `found` answers a widget, at most about ten seconds.
inline GtkWidget* wait_for(const std::function<GtkWidget*()>& found) {
  for (int i = 0; i < 2000; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (GtkWidget* widget = found()) {
      return widget;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return nullptr;
}

// Lets the display and the main loop catch up for a moment.
inline void settle() {
  for (int i = 0; i < 20; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The shown toplevel window that `matches`.
inline GtkWidget* shown_toplevel(const std::function<bool(GtkWidget*)>& matches) {
  return wait_for([&]() -> GtkWidget* {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* hit = nullptr;
    for (GList* item = windows; item != nullptr && hit == nullptr; item = item->next) {
      auto* widget = GTK_WIDGET(item->data);
      if (gtk_widget_get_visible(widget) && matches(widget)) {
        hit = widget;
      }
    }
    g_list_free(windows);
    return hit;
  });
}

}  // namespace vq::shell::testing
