#pragma once

// One window: a GTK toplevel holding the web view that shows the embedded page, with the bridge,
// the navigation lock and the file-drop handling of that view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"
#include "shell/app_context.hpp"

namespace vq::shell {

class App;
class WebContext;

class Window {
 public:
  // `token` is the window's bridge secret, a fresh unguessable one per window.
  Window(App& app, WebContext& context, const WindowConfig& config, std::string token);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  const std::string& label() const { return label_; }
  WebKitWebView* view() const { return view_; }

  // Brings the window to the front and gives it the focus.
  void present();

  // Hands an event to the page's listeners. Fails while no page of ours is loaded.
  Result<void, std::string> deliver(std::string_view event, const nlohmann::json& payload);

  // The widget is being destroyed by GTK: stop touching it.
  void forget_widget() { widget_ = nullptr; }

 private:
  struct DragState {
    bool data_requested = false;
    bool has_paths = false;
    bool dropping = false;
    guint leave_source = 0;
    std::vector<std::string> paths;
    nlohmann::json position;
  };

  void install_bridge(WebKitUserContentManager* content);
  void install_drop_handling();
  void drag_event(std::string_view event, nlohmann::json payload);
  nlohmann::json drag_position(int x, int y) const;
  void reset_drag();

  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager* content, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                 guint time, gpointer self);
  static void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint time, gpointer self);
  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                               guint time, gpointer self);
  static void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                    GtkSelectionData* data, guint info, guint time, gpointer self);
  static gboolean on_drag_left(gpointer self);

  App& app_;
  std::string label_;
  std::string token_;
  GtkWidget* widget_ = nullptr;    // owned by GTK once shown; destroyed with this Window
  WebKitWebView* view_ = nullptr;  // a child of widget_
  bool page_ready_ = false;
  gint64 reloaded_at_ = 0;  // monotonic µs of the last reload after the web process ended, or 0
  DragState drag_;
};

}  // namespace vq::shell
