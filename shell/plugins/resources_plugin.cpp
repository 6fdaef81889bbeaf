#include "shell/plugins/resources_plugin.hpp"

#include <limits>

#include "shell/app.hpp"
#include "shell/plugins/args.hpp"

namespace vq::shell {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  const std::lock_guard lock(mutex_);
  const ResourceId id = next_++;
  held_.emplace(id, std::move(resource));
  return id;
}

std::string ResourceTable::invalid(const nlohmann::json& args, const char* key) {
  return "resource id " + args.value(key, nlohmann::json()).dump() + " is invalid";
}

Result<std::shared_ptr<Resource>, std::string> ResourceTable::find(const nlohmann::json& args,
                                                                   const char* key) const {
  auto id = unsigned_arg(args, key);
  if (!id) {
    return Err{std::move(id).error()};
  }
  const std::lock_guard lock(mutex_);
  const auto found =
      *id > std::numeric_limits<ResourceId>::max() ? held_.end() : held_.find(ResourceId(*id));
  if (found == held_.end()) {
    return Err{invalid(args, key)};
  }
  return found->second;
}

Result<void, std::string> ResourceTable::close(const nlohmann::json& args) {
  auto id = unsigned_arg(args, "rid");
  if (!id) {
    return Err{std::move(id).error()};
  }
  const std::lock_guard lock(mutex_);
  if (*id > std::numeric_limits<ResourceId>::max() || held_.erase(ResourceId(*id)) == 0) {
    return Err{invalid(args, "rid")};
  }
  return {};
}

ResourcesPlugin::ResourcesPlugin() : Plugin("resources") {
  add_command("close", RunOn::worker, [this](PluginCall& call) -> PluginReply {
    auto closed = table_.close(call.args);
    if (!closed) {
      return Err{std::move(closed).error()};
    }
    return nlohmann::json();
  });
}

ResourceTable& resources_of(App& app) {
  return app.plugin<ResourcesPlugin>()->table();
}

}  // namespace vq::shell
