#include "shell/app_builder.hpp"

#include <cstdlib>
#include <string_view>

namespace vq::shell {

AppBuilder::AppBuilder(std::vector<std::string> args) {
  const char* automation = std::getenv("VQ_AUTOMATION");
  options_.automation = automation != nullptr && std::string_view(automation) == "1";
  options_.args = std::move(args);
}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::command_stop(CommandStop stop) {
  stop_ = std::move(stop);
  return *this;
}

Result<int, std::string> AppBuilder::run(AppContext context) {
  App app(std::move(context), std::move(plugins_), std::move(handler_), std::move(stop_),
          std::move(options_));
  return app.run();
}

}  // namespace vq::shell
