#include "shell/web_context.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <filesystem>

#include "c_handle.hpp"
#include "private_folders.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"

namespace vq::shell {
namespace {

constexpr const char* kScheme = "app";
constexpr std::string_view kHost = "localhost";

void fail_request(WebKitURISchemeRequest* request, const std::string& message) {
  GErrorSlot error;
  g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void drop_page_bytes(gpointer bytes) {
  const std::unique_ptr<std::string> owned(static_cast<std::string*>(bytes));
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
  const auto& app = *static_cast<App*>(data);
  const GUriPtr uri(
      g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr));
  const char* host = uri ? g_uri_get_host(uri.get()) : nullptr;
  if (host == nullptr || host != kHost) {
    fail_request(request, "only app://localhost is served");
    return;
  }
  auto served = app.context().assets.serve(g_uri_get_path(uri.get()));
  if (!served) {
    fail_request(request, served.error());
    return;
  }
  auto bytes = std::make_unique<std::string>(std::move(served->bytes));
  const std::size_t size = bytes->size();
  const char* start = bytes->data();
  const GBytesPtr body(g_bytes_new_with_free_func(start, size, drop_page_bytes, bytes.release()));
  const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  const GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_content_type(response.get(),
                                              std::string(served->mime_type).c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

WebKitWebView* automation_view(WebKitAutomationSession*, gpointer data) {
  auto& app = *static_cast<App*>(data);
  const auto& windows = app.context().config.windows;
  Window* window = windows.empty() ? nullptr : app.window(windows.front().label);
  return window != nullptr ? window->view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto& app = *static_cast<App*>(data);
  const CHandle<WebKitApplicationInfo, webkit_application_info_unref> info(
      webkit_application_info_new());
  webkit_application_info_set_name(info.get(), app.context().package.automation_name.c_str());
  const auto& version = app.context().package.version;
  webkit_application_info_set_version(info.get(), static_cast<guint64>(version.major),
                                      static_cast<guint64>(version.minor),
                                      static_cast<guint64>(version.patch));
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), data);
}

// The saved sign-in lives in the page's storage, so no other user may reach the folder. WebKit
// would create it 0755 with 0644 files, and older versions of the program left it so: the folder
// and the parents created here are made 0700, and an existing folder is set to 0700. When this
// fails WebKit creates what it can itself, as it always did.
void make_private_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  if (create_private_folders(folder) && std::filesystem::is_directory(folder, ignored)) {
    ::chmod(folder.c_str(), 0700);
  }
}

GObjectPtr<WebKitWebsiteDataManager> persistent_data(const std::string& identifier) {
  const std::filesystem::path base =
      std::filesystem::path(g_get_user_data_dir()) / identifier / "webview";
  make_private_folder(base);
  return GObjectPtr<WebKitWebsiteDataManager>(
      webkit_website_data_manager_new("base-data-directory", (base / "data").c_str(),
                                      "base-cache-directory", (base / "cache").c_str(), nullptr));
}

}  // namespace

WebContext::WebContext(App& app)
    : data_(persistent_data(app.context().config.identifier)),
      context_(webkit_web_context_new_with_website_data_manager(data_.get())) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  webkit_web_context_register_uri_scheme(context_.get(), kScheme, serve_page_file, &app, nullptr);

  if (app.options().automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), &app);
  }
}

}  // namespace vq::shell
