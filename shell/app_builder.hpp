#pragma once

// Assembles the application: plugins in order, the program's command dispatch, then runs it with
// the application context.

#include <memory>
#include <string>
#include <vector>

#include "result.hpp"
#include "shell/app.hpp"
#include "shell/app_context.hpp"
#include "shell/plugin.hpp"

namespace vq::shell {

class AppBuilder {
 public:
  // `args`: the program's arguments, program path first. VQ_AUTOMATION=1 in the environment
  // lets WebDriver drive the window (tests only). It is no argument, so that no link, desktop
  // entry or file manager can pass it.
  explicit AppBuilder(std::vector<std::string> args);

  const AppOptions& options() const { return options_; }

  AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
  AppBuilder& invoke_handler(InvokeHandler handler);
  AppBuilder& command_stop(CommandStop stop);

  // Runs until the application ends and returns its exit status; fails when the application
  // cannot start.
  Result<int, std::string> run(AppContext context);

 private:
  AppOptions options_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  InvokeHandler handler_;
  CommandStop stop_;
};

}  // namespace vq::shell
