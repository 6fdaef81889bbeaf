#pragma once

// Core plugin "path": path names worked out by their text, as on this system ('/' separates,
// "." and ".." are resolved by name, nothing is looked up on disk except the working folder).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"
#include "shell/plugin.hpp"

namespace vq::shell {

// `ext`, when the name ends with it and is longer, is cut off.
Result<std::string, std::string> path_basename(std::string_view path,
                                               const std::optional<std::string>& ext = {});
Result<std::string, std::string> path_dirname(std::string_view path);
// Without the dot; a name without one, or whose only dot leads it, has none.
Result<std::string, std::string> path_extname(std::string_view path);
std::string path_normalize(std::string_view path);
// Each absolute part starts over, as a shell's `cd` would.
std::string path_join(const std::vector<std::string>& paths);
std::string path_resolve(const std::vector<std::string>& paths, const std::string& working_folder);

// The folders that "resolve_directory" knows, by the page's numbers for them.
enum class BaseDirectory {
  audio = 1,
  cache,
  config,
  data,
  local_data,
  document,
  download,
  picture,
  public_share,
  video,
  resource,
  temp,
  app_config,
  app_data,
  app_local_data,
  app_cache,
  app_log,
  desktop,
  executable,
  font,
  home,
  runtime,
  template_folder,
};

Result<std::string, std::string> base_directory(int directory, const std::string& identifier);

class PathPlugin final : public Plugin {
 public:
  PathPlugin();
};

}  // namespace vq::shell
