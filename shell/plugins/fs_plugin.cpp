#include "shell/plugins/fs_plugin.hpp"

#include "shell/app.hpp"

namespace vq::shell {

Result<Startup, std::string> FsPlugin::start(App& app) {
  scope_ = std::make_unique<FsScope>(app.context().permissions.fs_scope);
  return Startup::go_on;
}

}  // namespace vq::shell
