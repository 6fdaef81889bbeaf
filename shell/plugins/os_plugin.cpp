#include "shell/plugins/os_plugin.hpp"

#include <glib.h>
#include <sys/utsname.h>

#include "shell/glib_ptr.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

struct utsname system_name() {
  struct utsname name {};
  ::uname(&name);
  return name;
}

// The distribution's version when it names one, else the kernel's release.
std::string system_version() {
  const GCharPtr version(g_get_os_info(G_OS_INFO_KEY_VERSION_ID));
  return version ? std::string(version.get()) : std::string(system_name().release);
}

Json user_locale() {
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
    if (auto tag = bcp47_from_locale(*name)) {
      return Json(*tag);
    }
  }
  return Json();
}

}  // namespace

std::optional<std::string> bcp47_from_locale(std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") {
    return std::nullopt;
  }
  std::string tag(locale);
  for (auto& c : tag) {
    if (c == '_') {
      c = '-';
    }
  }
  return tag;
}

OsPlugin::OsPlugin() : Plugin("os") {
  add_command("os_type", RunOn::worker, [](PluginCall&) -> PluginReply { return Json("linux"); });
  add_command("platform", RunOn::worker, [](PluginCall&) -> PluginReply { return Json("linux"); });
  add_command("family", RunOn::worker, [](PluginCall&) -> PluginReply { return Json("unix"); });
  add_command("exe_extension", RunOn::worker, [](PluginCall&) -> PluginReply { return Json(""); });
  add_command("arch", RunOn::worker,
              [](PluginCall&) -> PluginReply { return Json(system_name().machine); });
  add_command("version", RunOn::worker,
              [](PluginCall&) -> PluginReply { return Json(system_version()); });
  add_command("locale", RunOn::worker, [](PluginCall&) -> PluginReply { return user_locale(); });
}

}  // namespace vq::shell
