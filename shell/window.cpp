#include "shell/window.hpp"

#include <cmath>
#include <cstdint>
#include <memory>

#include "c_handle.hpp"
#include "shell/app.hpp"
#include "shell/bootstrap_script.hpp"
#include "shell/drag_drop.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/permissions.hpp"
#include "shell/web_context.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

constexpr const char* kHandlerName = "ipc";

// A web process that ends again this soon after the page was reloaded would end again after
// every further reload.
constexpr gint64 kReloadGraceMicroseconds = 5 * G_USEC_PER_SEC;

std::string bootstrap_with(const std::string& token) {
  std::string script(kBootstrapScript);
  const auto at = script.find(kBootstrapTokenPlaceholder);
  script.replace(at, kBootstrapTokenPlaceholder.size(), token);
  return script;
}

// Holds one script message's reply until the call is answered. WebKit reads every message into
// one shared script context, replaces that context after about 10 s without use, and converts a
// reply in the context that is current at reply time; a value of an older context would leave
// its strings in the new one's tables and be freed under them. So a value is made in the
// message's own context only while its signal runs, and a later answer is a value that WebKit
// makes itself at answer time: what a script in the page returns, handed the answer's text.
class PendingReply {
 public:
  PendingReply(App& app, std::string window_label, WebKitScriptMessageReply* reply,
               JSCContext* context)
      : app_(app),
        window_label_(std::move(window_label)),
        reply_(webkit_script_message_reply_ref(reply)),
        context_(context) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // The message's signal has returned: its context is no longer this reply's to use.
  void signal_returned() { context_ = nullptr; }

  void send(const std::string& envelope) {
    if (context_ != nullptr) {
      const GObjectPtr<JSCValue> value(jsc_value_new_string(context_, envelope.c_str()));
      webkit_script_message_reply_return_value(reply_.get(), value.get());
      return;
    }
    // A window that has gone takes no answers; the reply then answers undefined by itself.
    const Window* window = app_.window(window_label_);
    if (window == nullptr) {
      return;
    }
    // The page's script hands back the text it gets as an argument, which WebKit copies across
    // as it is. A script literal had to be escaped once more and parsed: for an answer of 64 MiB
    // that held the window's main loop for 3 s and the page for 1.6 s, this for 1 s and 0.7 s.
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "envelope", g_variant_new_string(envelope.c_str()));
    const GVariantPtr sunk(g_variant_ref_sink(g_variant_dict_end(&arguments)));
    webkit_web_view_call_async_javascript_function(window->view(), "return envelope;", -1,
                                                   sunk.get(), nullptr, nullptr, nullptr,
                                                   on_evaluated, reply_.release());
  }

 private:
  using ReplyHandle = CHandle<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

  // Runs on the main thread right after WebKit has made the value, so the context it lives in
  // is still the current one when the reply converts it.
  static void on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
    const ReplyHandle reply(static_cast<WebKitScriptMessageReply*>(data));
    GErrorSlot error;
    const GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(view), result, error.out()));
    if (value) {
      webkit_script_message_reply_return_value(reply.get(), value.get());
    } else {
      webkit_script_message_reply_return_error_message(reply.get(), error.message());
    }
  }

  App& app_;
  std::string window_label_;
  ReplyHandle reply_;
  JSCContext* context_;  // the message's, borrowed while its signal runs
};

std::string view_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr ? uri : "";
}

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded the memory limit";
    default:
      return "was terminated";
  }
}

void set_icon(GtkWindow* window, const WindowIcon& icon) {
  if (icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4 ||
      icon.rgba.empty()) {
    return;
  }
  // The pixels are constants of the program, so the pixbuf may point at them without a copy.
  const GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB,
                                                              TRUE, 8, icon.width, icon.height,
                                                              icon.width * 4, nullptr, nullptr));
  gtk_window_set_icon(window, pixbuf.get());
}

}  // namespace

Window::Window(App& app, WebContext& context, const WindowConfig& config, std::string token)
    : app_(app), label_(config.label), token_(std::move(token)) {
  widget_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget_);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(std::lround(config.width)),
                              static_cast<int>(std::lround(config.height)));
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  set_icon(window, app.context().default_window_icon);

  const GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  install_bridge(content.get());
  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", content.get(),
      "is-controlled-by-automation", static_cast<gboolean>(app.options().automation), nullptr));
  gtk_container_add(GTK_CONTAINER(widget_), GTK_WIDGET(view_));

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), widget_);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  if (config.drag_drop) {
    install_drop_handling();
  }
  g_signal_connect(widget_, "destroy", G_CALLBACK(on_destroy), this);

  webkit_web_view_load_uri(view_, kPageUri);
  if (config.visible) {
    gtk_widget_show_all(widget_);
    if (config.focus) {
      present();
    }
  }
}

Window::~Window() {
  if (drag_.leave_source != 0) {
    g_source_remove(drag_.leave_source);
  }
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (widget_ != nullptr) {
    g_signal_handlers_disconnect_by_data(widget_, this);
    gtk_widget_destroy(widget_);
  }
}

void Window::install_bridge(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::ipc",
                   G_CALLBACK(on_script_message), this);
  const std::string source = bootstrap_with(token_);
  const CHandle<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

void Window::present() {
  if (widget_ != nullptr) {
    gtk_window_present(GTK_WINDOW(widget_));
  }
}

Result<void, std::string> Window::deliver(std::string_view event, const Json& payload) {
  if (!page_ready_) {
    return Err{"the page of window \"" + label_ + "\" is not loaded"};
  }
  const std::string script =
      "window.__VQ_IPC__.emit(" +
      Json(std::string(event)).dump(-1, ' ', true, Json::error_handler_t::replace) + "," +
      payload.dump(-1, ' ', true, Json::error_handler_t::replace) + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return {};
}

void Window::on_destroy(GtkWidget*, gpointer self) {
  auto& window = *static_cast<Window*>(self);
  window.app_.window_closed(window.label_);  // ends this Window
}

gboolean Window::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                   WebKitScriptMessageReply* reply, gpointer self) {
  auto& window = *static_cast<Window*>(self);
  auto pending = std::make_shared<PendingReply>(window.app_, window.label_, reply,
                                                jsc_value_get_context(value));
  ReplyFn answer = [pending](std::string envelope) { pending->send(envelope); };

  const GCharPtr text(jsc_value_to_json(value, 0));
  auto message = parse_bridge_message(text ? text.get() : "");
  if (!message) {
    answer(error_envelope(message.error()));
  } else {
    const std::string origin = origin_of(view_uri(window.view_));
    const CallSite site{window.label_, origin, message->token == window.token_};
    window.app_.dispatch(window.label_, site, std::move(*message), std::move(answer));
  }
  pending->signal_returned();
  return TRUE;
}

gboolean Window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // Outside pages open in the browser through the shell plugin, never in this view.
      if (origin_of(uri != nullptr ? uri : "") == kLocalOrigin) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

GtkWidget* Window::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // the program has one window
}

void Window::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto& window = *static_cast<Window*>(self);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      window.page_ready_ = false;
      break;
    case WEBKIT_LOAD_COMMITTED:
      window.page_ready_ = origin_of(view_uri(view)) == kLocalOrigin;
      break;
    case WEBKIT_LOAD_FINISHED:
      window.app_.trace("page ready " + view_uri(view));
      break;
    default:
      break;
  }
}

// Without its web process the view stays blank: the page is loaded again once, and a process
// that ends again right after that ends the program rather than leave a window that cannot work.
void Window::on_web_process_terminated(WebKitWebView* view,
                                       WebKitWebProcessTerminationReason reason, gpointer self) {
  auto& window = *static_cast<Window*>(self);
  window.page_ready_ = false;
  const gint64 now = g_get_monotonic_time();
  if (window.reloaded_at_ != 0 && now - window.reloaded_at_ < kReloadGraceMicroseconds) {
    window.app_.fail(std::string("the page's web process ") + termination_text(reason) +
                     " again right after the page was reloaded");
    return;
  }
  window.reloaded_at_ = now;
  window.app_.trace(std::string("web process ") + termination_text(reason) + ", reloading");
  webkit_web_view_reload(view);
}

// Files dropped onto the view would make WebKit navigate to them. The view's own drag handling
// is stopped and the paths go to the page as events instead.
void Window::install_drop_handling() {
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
}

void Window::drag_event(std::string_view event, Json payload) {
  // A page that is not there yet cannot take the drop; nothing else needs to happen.
  (void)app_.emit_to(label_, event, payload);
}

Json Window::drag_position(int x, int y) const {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_));
  return Json{{"x", x * scale}, {"y", y * scale}};
}

void Window::reset_drag() {
  if (drag_.leave_source != 0) {
    g_source_remove(drag_.leave_source);
  }
  drag_ = DragState{};
}

gboolean Window::on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                guint time, gpointer self) {
  auto& window = *static_cast<Window*>(self);
  auto& drag = window.drag_;
  if (drag.leave_source != 0) {  // left and came back before the leave was told
    g_source_remove(drag.leave_source);
    drag.leave_source = 0;
  }
  drag.position = window.drag_position(x, y);
  if (drag.has_paths) {
    window.drag_event("drag-over", Json{{"position", drag.position}});
  } else if (!drag.data_requested) {
    drag.data_requested = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  g_signal_stop_emission_by_name(widget, "drag-motion");
  return TRUE;
}

// GTK sends a leave right before every drop, so the leave is told only when no drop follows.
void Window::on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer self) {
  auto& window = *static_cast<Window*>(self);
  if (window.drag_.leave_source == 0) {
    window.drag_.leave_source = g_idle_add(on_drag_left, self);
  }
  g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean Window::on_drag_left(gpointer self) {
  auto& window = *static_cast<Window*>(self);
  window.drag_.leave_source = 0;
  if (!window.drag_.dropping) {
    window.reset_drag();
    window.drag_event("drag-leave", nullptr);
  }
  return G_SOURCE_REMOVE;
}

gboolean Window::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                              guint time, gpointer self) {
  auto& window = *static_cast<Window*>(self);
  auto& drag = window.drag_;
  drag.dropping = true;
  drag.position = window.drag_position(x, y);
  if (drag.has_paths) {
    Json payload{{"paths", drag.paths}, {"position", drag.position}};
    window.reset_drag();
    window.drag_event("drag-drop", std::move(payload));
    gtk_drag_finish(context, TRUE, FALSE, time);
  } else if (!drag.data_requested) {
    drag.data_requested = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  }
  g_signal_stop_emission_by_name(widget, "drag-drop");
  return TRUE;
}

void Window::on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                   GtkSelectionData* data, guint, guint time, gpointer self) {
  auto& window = *static_cast<Window*>(self);
  auto& drag = window.drag_;
  const GStrvPtr uris(gtk_selection_data_get_uris(data));
  auto paths = paths_from_uris(uris.get());
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  if (drag.dropping) {
    Json payload{{"paths", std::move(paths)}, {"position", drag.position}};
    window.reset_drag();
    window.drag_event("drag-drop", std::move(payload));
    gtk_drag_finish(context, TRUE, FALSE, time);
    return;
  }
  drag.has_paths = true;
  drag.paths = std::move(paths);
  window.drag_event("drag-enter", Json{{"paths", drag.paths}, {"position", drag.position}});
}

}  // namespace vq::shell
