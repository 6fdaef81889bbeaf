#pragma once

// Plugin "fs": file access for the page, limited to the paths of its scope.

#include <memory>

#include "shell/fs_scope.hpp"
#include "shell/plugin.hpp"

namespace vq::shell {

class FsPlugin final : public Plugin {
 public:
  FsPlugin() : Plugin("fs") {}

  // Takes the global scope from the permission table.
  Result<Startup, std::string> start(App& app) override;

  // Null before start().
  FsScope* scope() const { return scope_.get(); }

 private:
  std::unique_ptr<FsScope> scope_;
};

}  // namespace vq::shell
