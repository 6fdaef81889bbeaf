#include "shell/plugins/single_instance_plugin.hpp"

#include <unistd.h>

#include <filesystem>

#include "shell/app.hpp"

namespace vq::shell {

SingleInstancePlugin::SingleInstancePlugin(Callback on_second_instance)
    : Plugin("single-instance"), on_second_instance_(std::move(on_second_instance)) {}

Result<Startup, std::string> SingleInstancePlugin::start(App& app) {
  if (app.options().automation) {
    return Startup::go_on;  // a WebDriver run stays apart from any running instance
  }
  const auto& identifier = app.context().config.identifier;
  auto folder = instance_folder(identifier);
  if (!folder) {
    return Err{std::move(folder).error()};
  }
  std::error_code ignored;
  const SecondStart self{app.options().args, std::filesystem::current_path(ignored).string()};
  auto role = claim_instance(instance_paths(*folder, identifier), self);
  if (!role) {
    return Err{std::move(role).error()};
  }
  if (role->forwarded()) {
    return Startup::end_process;
  }
  primary_ = std::move(role->primary);
  primary_->serve([this, &app](SecondStart start) {
    if (on_second_instance_) {
      on_second_instance_(app, start.args, start.cwd);
    }
  });
  return Startup::go_on;
}

}  // namespace vq::shell
