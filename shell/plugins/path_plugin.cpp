#include "shell/plugins/path_plugin.hpp"

#include <glib.h>

#include <cstdlib>
#include <filesystem>

#include "shell/app.hpp"
#include "shell/plugins/args.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

std::string without_trailing_slashes(std::string text) {
  while (text.size() > 1 && text.ends_with('/')) {
    text.pop_back();
  }
  return text;
}

// The last component as written, "." and ".." included.
std::string last_component(std::string_view path) {
  const std::string trimmed = without_trailing_slashes(std::string(path));
  const auto slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string quoted(std::string_view path) {
  // Appended rather than added to "\"": GCC 12 takes the insert of operator+ for an overlapping
  // copy (-Wrestrict) once it is inlined.
  std::string text(1, '"');
  text.append(path).push_back('"');
  return text;
}

Result<std::string, std::string> special_dir(GUserDirectory which) {
  const char* folder = g_get_user_special_dir(which);
  if (folder == nullptr) {
    return Err{std::string("unknown path")};
  }
  return std::string(folder);
}

std::string executable_folder() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : program.parent_path().string();
}

std::string user_bin_folder() {
  const char* bin = std::getenv("XDG_BIN_HOME");
  if (bin != nullptr && g_path_is_absolute(bin)) {
    return bin;
  }
  return (std::filesystem::path(g_get_home_dir()) / ".local" / "bin").string();
}

PluginReply answer(Result<std::string, std::string> text) {
  if (!text) {
    return Err{std::move(text).error()};
  }
  return Json(std::move(*text));
}

}  // namespace

Result<std::string, std::string> path_basename(std::string_view path,
                                               const std::optional<std::string>& ext) {
  std::string name = last_component(path_normalize(path));
  if (name.empty() || name == "/" || name == "." || name == "..") {
    return Err{"no base name in " + quoted(path)};
  }
  if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext)) {
    name.resize(name.size() - ext->size());
  }
  return name;
}

Result<std::string, std::string> path_dirname(std::string_view path) {
  const std::string normal = path_normalize(path);
  if (normal == "/" || path.empty()) {
    return Err{"no parent folder in " + quoted(path)};
  }
  const auto slash = normal.rfind('/');
  if (slash == std::string::npos) {
    return std::string(".");
  }
  return slash == 0 ? std::string("/") : normal.substr(0, slash);
}

Result<std::string, std::string> path_extname(std::string_view path) {
  const std::string name = last_component(path);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") {
    return Err{"no extension in " + quoted(path)};
  }
  return name.substr(dot + 1);
}

std::string path_normalize(std::string_view path) {
  const std::string normal =
      without_trailing_slashes(std::filesystem::path(path).lexically_normal().string());
  return normal.empty() ? "." : normal;
}

std::string path_join(const std::vector<std::string>& paths) {
  std::filesystem::path joined;
  for (const auto& part : paths) {
    joined /= part;
  }
  return path_normalize(joined.string());
}

std::string path_resolve(const std::vector<std::string>& paths, const std::string& working_folder) {
  std::vector<std::string> parts{working_folder};
  parts.insert(parts.end(), paths.begin(), paths.end());
  return path_join(parts);
}

Result<std::string, std::string> base_directory(int directory, const std::string& identifier) {
  const std::filesystem::path config = g_get_user_config_dir();
  const std::filesystem::path data = g_get_user_data_dir();
  const std::filesystem::path cache = g_get_user_cache_dir();
  switch (static_cast<BaseDirectory>(directory)) {
    case BaseDirectory::audio:
      return special_dir(G_USER_DIRECTORY_MUSIC);
    case BaseDirectory::cache:
      return cache.string();
    case BaseDirectory::config:
      return config.string();
    case BaseDirectory::data:
    case BaseDirectory::local_data:
      return data.string();
    case BaseDirectory::document:
      return special_dir(G_USER_DIRECTORY_DOCUMENTS);
    case BaseDirectory::download:
      return special_dir(G_USER_DIRECTORY_DOWNLOAD);
    case BaseDirectory::picture:
      return special_dir(G_USER_DIRECTORY_PICTURES);
    case BaseDirectory::public_share:
      return special_dir(G_USER_DIRECTORY_PUBLIC_SHARE);
    case BaseDirectory::video:
      return special_dir(G_USER_DIRECTORY_VIDEOS);
    case BaseDirectory::resource:
      return executable_folder();
    case BaseDirectory::temp:
      return std::string(g_get_tmp_dir());
    case BaseDirectory::app_config:
      return (config / identifier).string();
    case BaseDirectory::app_data:
    case BaseDirectory::app_local_data:
      return (data / identifier).string();
    case BaseDirectory::app_cache:
      return (cache / identifier).string();
    case BaseDirectory::app_log:
      return (data / identifier / "logs").string();
    case BaseDirectory::desktop:
      return special_dir(G_USER_DIRECTORY_DESKTOP);
    case BaseDirectory::executable:
      return user_bin_folder();
    case BaseDirectory::font:
      return (data / "fonts").string();
    case BaseDirectory::home:
      return std::string(g_get_home_dir());
    case BaseDirectory::runtime: {
      const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      if (runtime == nullptr || !g_path_is_absolute(runtime)) {
        return Err{std::string("unknown path")};
      }
      return std::string(runtime);
    }
    case BaseDirectory::template_folder:
      return special_dir(G_USER_DIRECTORY_TEMPLATES);
  }
  return Err{"unknown base directory " + std::to_string(directory)};
}

namespace {

PluginReply basename(PluginCall& call) {
  auto path = text_arg(call.args, "path");
  auto ext = optional_text_arg(call.args, "ext");
  if (!path || !ext) {
    return Err{!path ? path.error() : ext.error()};
  }
  return answer(path_basename(*path, *ext));
}

PluginReply dirname(PluginCall& call) {
  auto path = text_arg(call.args, "path");
  return path ? answer(path_dirname(*path)) : Err{std::move(path).error()};
}

PluginReply extname(PluginCall& call) {
  auto path = text_arg(call.args, "path");
  return path ? answer(path_extname(*path)) : Err{std::move(path).error()};
}

PluginReply is_absolute(PluginCall& call) {
  auto path = text_arg(call.args, "path");
  return path ? PluginReply(Json(path->starts_with('/'))) : Err{std::move(path).error()};
}

PluginReply normalize(PluginCall& call) {
  auto path = text_arg(call.args, "path");
  return path ? PluginReply(Json(path_normalize(*path))) : Err{std::move(path).error()};
}

PluginReply join(PluginCall& call) {
  auto paths = texts_arg(call.args, "paths");
  return paths ? PluginReply(Json(path_join(*paths))) : Err{std::move(paths).error()};
}

PluginReply resolve(PluginCall& call) {
  auto paths = texts_arg(call.args, "paths");
  if (!paths) {
    return Err{std::move(paths).error()};
  }
  std::error_code error;
  const auto working_folder = std::filesystem::current_path(error);
  if (error) {
    return Err{"cannot read the working folder: " + error.message()};
  }
  return Json(path_resolve(*paths, working_folder.string()));
}

PluginReply resolve_directory(PluginCall& call) {
  auto directory = unsigned_arg(call.args, "directory");
  auto path = optional_text_arg(call.args, "path");
  if (!directory || !path) {
    return Err{!directory ? directory.error() : path.error()};
  }
  if (*directory > 255) {
    return Err{"unknown base directory " + std::to_string(*directory)};
  }
  auto base = base_directory(static_cast<int>(*directory), call.app.context().config.identifier);
  if (!base || !*path) {
    return answer(std::move(base));
  }
  return Json(path_join({*base, **path}));
}

constexpr CommandRow kCommands[] = {
    {"basename", RunOn::worker, basename},
    {"dirname", RunOn::worker, dirname},
    {"extname", RunOn::worker, extname},
    {"is_absolute", RunOn::worker, is_absolute},
    {"normalize", RunOn::worker, normalize},
    {"join", RunOn::worker, join},
    {"resolve", RunOn::worker, resolve},
    {"resolve_directory", RunOn::worker, resolve_directory},
};

}  // namespace

PathPlugin::PathPlugin() : Plugin("path") {
  add_commands(kCommands);
}

}  // namespace vq::shell
