#pragma once

// The web engine's side of the application: persistent storage, the app:// page protocol and,
// for WebDriver runs, the automation hook.

#include <webkit2/webkit2.h>

#include <memory>

#include "shell/glib_ptr.hpp"

namespace vq::shell {

class App;

// The address of the embedded page.
inline constexpr const char* kPageUri = "app://localhost/";

class WebContext {
 public:
  // Page storage lives in <user data folder>/<identifier>/webview.
  explicit WebContext(App& app);

  WebKitWebContext* get() const { return context_.get(); }

 private:
  GObjectPtr<WebKitWebsiteDataManager> data_;
  GObjectPtr<WebKitWebContext> context_;
};

}  // namespace vq::shell
