#pragma once

// Core plugin "resources": what the shell holds for the page under a number (an offered update,
// an open file) until the page closes it.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/plugin.hpp"

namespace vq::shell {

using ResourceId = std::uint32_t;

class Resource {
 public:
  virtual ~Resource() = default;
};

// Shared by the threads that run plugin commands.
class ResourceTable {
 public:
  ResourceId add(std::shared_ptr<Resource> resource);

  // Fails when nothing of type T is held under args[key].
  template <class T>
  Result<std::shared_ptr<T>, std::string> get(const nlohmann::json& args,
                                              const char* key = "rid") const {
    auto held = find(args, key);
    if (!held) {
      return Err{std::move(held).error()};
    }
    auto typed = std::dynamic_pointer_cast<T>(*held);
    if (!typed) {
      return Err{invalid(args, key)};
    }
    return typed;
  }

  Result<void, std::string> close(const nlohmann::json& args);

 private:
  Result<std::shared_ptr<Resource>, std::string> find(const nlohmann::json& args,
                                                      const char* key) const;
  static std::string invalid(const nlohmann::json& args, const char* key);

  mutable std::mutex mutex_;
  std::map<ResourceId, std::shared_ptr<Resource>> held_;
  ResourceId next_ = 1;
};

class ResourcesPlugin final : public Plugin {
 public:
  ResourcesPlugin();
  ResourceTable& table() { return table_; }

 private:
  ResourceTable table_;
};

// The application's table; every application has the core plugins.
ResourceTable& resources_of(App& app);

}  // namespace vq::shell
