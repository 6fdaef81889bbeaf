#pragma once

// Which plugin commands the page may call: grants only, fixed when the program is built.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vq::shell {

// The origin of the embedded page; nothing else may call commands.
inline constexpr std::string_view kLocalOrigin = "app://localhost";

struct Grant {
  bool local;                                 // serves the embedded page
  std::span<const std::string_view> windows;  // window-label patterns
  std::span<const std::string_view> webviews;
};

struct PermissionEntry {
  std::string_view key;  // "plugin:<plugin>|<command>"
  std::span<const Grant> grants;
};

struct PathScope {
  std::span<const std::string_view> allow;
  std::span<const std::string_view> deny;
};

struct PermissionTable {
  std::span<const PermissionEntry> entries;  // sorted by key
  PathScope fs_scope;                        // global scope of the fs plugin

  const PermissionEntry* find(std::string_view key) const;
};

// Where a call comes from.
struct CallSite {
  std::string_view window_label;
  std::string_view origin;  // of the calling page, e.g. "app://localhost"
  bool main_frame;
};

struct PluginCommandName {
  std::string_view plugin;
  std::string_view command;
};

// "plugin:dialog|open" → {dialog, open}; nothing for the program's own commands.
std::optional<PluginCommandName> parse_plugin_command(std::string_view name);

// Nothing when `command` may run for `site`, else the refusal that the page receives. Only the
// embedded page's main frame calls anything; plugin commands also need a grant for the window.
std::optional<std::string> refusal_for(const PermissionTable& table, std::string_view command,
                                       const CallSite& site);

// "app://localhost" for "app://localhost/user?x"; empty for a text that is no absolute URI or a
// URI without a host.
std::string origin_of(std::string_view uri);

}  // namespace vq::shell
