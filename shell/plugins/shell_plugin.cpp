#include "shell/plugins/shell_plugin.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "shell/glib_ptr.hpp"
#include "shell/plugins/args.hpp"

namespace vq::shell {

Result<void, std::string> check_openable(std::string_view url) {
  const std::string text(url);
  const std::string refusal =
      "only http, https and mailto URLs may be opened, not \"" + text + "\"";
  const bool plain =
      std::none_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
  GErrorSlot error;
  const GUriPtr uri(plain ? g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, error.out()) : nullptr);
  if (!uri) {
    return Err{refusal};
  }
  const std::string scheme = g_uri_get_scheme(uri.get());  // lower case
  const char* host = g_uri_get_host(uri.get());
  const bool web = (scheme == "http" || scheme == "https") && host != nullptr && *host != '\0';
  const bool mail = scheme == "mailto" && host == nullptr;
  if (!web && !mail) {
    return Err{refusal};
  }
  return {};
}

ShellPlugin::ShellPlugin() : Plugin("shell") {
  add_command("open", RunOn::worker, [](PluginCall& call) -> PluginReply {
    auto url = text_arg(call.args, "path");
    if (!url) {
      return Err{std::move(url).error()};
    }
    if (call.args.contains("with") && !call.args["with"].is_null()) {
      return Err{std::string("opening with a chosen program is not allowed")};
    }
    if (auto allowed = check_openable(*url); !allowed) {
      return Err{std::move(allowed).error()};
    }
    GErrorSlot error;
    if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, error.out())) {
      return Err{std::string(error.message())};
    }
    return nlohmann::json();
  });
}

}  // namespace vq::shell
