#pragma once

// Everything the shell takes from the program besides its code, assembled once at start-up from
// constants that the build generates, then owned by the shell and never changed.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/asset_table.hpp"
#include "shell/permissions.hpp"

namespace vq::shell {

struct WindowConfig {
  std::string label;
  std::string url;  // entry page of the asset table, opened at the root of the page address
  double width = 0;
  double height = 0;
  std::string title;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool drag_drop = true;  // dropped files reach the page as paths
};

// Settings of the build itself, kept for reference; nothing reads them at run time.
struct BuildSettings {
  std::string frontend_dist;
  std::string dev_url;
  std::vector<std::string> icons;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain; names the single-instance objects and data folders
  std::vector<WindowConfig> windows;
  std::optional<std::string> content_security_policy;
  std::map<std::string, nlohmann::json> plugins;  // settings per plugin name
  BuildSettings build;
};

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string automation_name;  // the program's name to a WebDriver session
  std::string authors;
  std::string description;
};

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;  // 8-bit RGBA rows from the top
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  WindowIcon default_window_icon;
  AssetTable assets;
  PermissionTable permissions;
};

}  // namespace vq::shell
