#include "shell/app_builder.hpp"

#include <algorithm>

namespace vq::shell {

AppBuilder::AppBuilder(std::vector<std::string> args) {
  options_.automation =
      std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), "--automation") != args.end();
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

Result<int, std::string> AppBuilder::run(AppContext context) {
  App app(std::move(context), std::move(plugins_), std::move(handler_), std::move(options_));
  return app.run();
}

}  // namespace vq::shell
