#include "platform/config_dir.hpp"

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vq {
namespace {

std::optional<std::filesystem::path> xdg_dir(const char* variable,
                                             const std::filesystem::path& under_home) {
  // A relative XDG value is invalid by the base-directory rules and is ignored.
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return std::filesystem::path(value);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / under_home;
  }
  return std::nullopt;
}

constexpr std::array kBaseFolders{"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                  "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
constexpr std::array kBaseFolderLists{"XDG_CONFIG_DIRS", "XDG_DATA_DIRS"};

std::string absolute_entries(std::string_view list) {
  std::string kept;
  for (;;) {
    const auto end = list.find(':');
    if (const auto folder = list.substr(0, end); folder.starts_with('/')) {
      if (!kept.empty()) {
        kept += ':';
      }
      kept += folder;
    }
    if (end == std::string_view::npos) {
      return kept;
    }
    list.remove_prefix(end + 1);
  }
}

}  // namespace

std::optional<std::filesystem::path> config_dir() {
  return xdg_dir("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> data_dir() {
  return xdg_dir("XDG_DATA_HOME", std::filesystem::path(".local") / "share");
}

std::optional<std::filesystem::path> key_list_path() {
  auto folder = config_dir();
  if (!folder) {
    return std::nullopt;
  }
  return *folder / "vqst" / "keylist.json";
}

void ignore_relative_base_folders() {
  for (const char* variable : kBaseFolders) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] != '/') {
      ::unsetenv(variable);
    }
  }
  for (const char* variable : kBaseFolderLists) {
    const char* value = std::getenv(variable);
    if (value == nullptr) {
      continue;
    }
    if (const std::string kept = absolute_entries(value); kept.empty()) {
      ::unsetenv(variable);
    } else if (kept != value) {
      ::setenv(variable, kept.c_str(), 1);
    }
  }
}

}  // namespace vq
