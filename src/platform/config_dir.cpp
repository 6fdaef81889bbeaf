#include "platform/config_dir.hpp"

#include <cstdlib>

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

}  // namespace vq
