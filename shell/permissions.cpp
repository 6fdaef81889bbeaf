#include "shell/permissions.hpp"

#include <glib.h>

#include <algorithm>

#include "shell/glib_ptr.hpp"

namespace vq::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

bool window_matches(const Grant& grant, std::string_view label) {
  const std::string label_text(label);
  return std::any_of(grant.windows.begin(), grant.windows.end(), [&](std::string_view pattern) {
    return g_pattern_match_simple(std::string(pattern).c_str(), label_text.c_str());
  });
}

}  // namespace

const PermissionEntry* PermissionTable::find(std::string_view key) const {
  const auto found = std::lower_bound(
      entries.begin(), entries.end(), key,
      [](const PermissionEntry& entry, std::string_view wanted) { return entry.key < wanted; });
  return found != entries.end() && found->key == key ? &*found : nullptr;
}

std::optional<PluginCommandName> parse_plugin_command(std::string_view name) {
  if (!name.starts_with(kPluginPrefix)) {
    return std::nullopt;
  }
  const auto rest = name.substr(kPluginPrefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) {
    return std::nullopt;
  }
  return PluginCommandName{rest.substr(0, bar), rest.substr(bar + 1)};
}

std::optional<std::string> refusal_for(const PermissionTable& table, std::string_view command,
                                       const CallSite& site) {
  const std::string name(command);
  if (!site.main_frame) {
    return name + " not allowed: only the main frame of the page may call commands";
  }
  if (site.origin != kLocalOrigin) {
    return name + " not allowed from origin \"" + std::string(site.origin) + "\"";
  }
  if (!command.starts_with(kPluginPrefix)) {
    return std::nullopt;
  }
  const PermissionEntry* entry = table.find(command);
  if (entry == nullptr) {
    return name + " not allowed: no permission grants it";
  }
  const bool granted = std::any_of(entry->grants.begin(), entry->grants.end(), [&](const Grant& g) {
    return g.local && window_matches(g, site.window_label);
  });
  if (!granted) {
    return name + " not allowed on window \"" + std::string(site.window_label) + "\"";
  }
  return std::nullopt;
}

std::string origin_of(std::string_view uri) {
  const GUriPtr parsed(g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!parsed) {
    return {};
  }
  const char* host = g_uri_get_host(parsed.get());
  if (host == nullptr) {
    return {};  // an opaque origin, such as about:blank's
  }
  std::string origin = g_uri_get_scheme(parsed.get());
  origin += "://";
  origin += host;
  if (const int port = g_uri_get_port(parsed.get()); port != -1) {
    origin += ':';
    origin += std::to_string(port);
  }
  return origin;
}

}  // namespace vq::shell
