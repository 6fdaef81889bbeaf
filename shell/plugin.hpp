#pragma once

// A plugin: a name, the commands the page reaches as "plugin:<name>|<command>", and a start-up
// step that runs before any window exists.

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "result.hpp"

namespace vq::shell {

class App;

using PluginReply = Result<nlohmann::json, std::string>;

enum class RunOn {
  main_thread,  // for commands that touch windows
  worker,       // everything else, so the window stays responsive
};

struct PluginCall {
  App& app;
  std::string window_label;  // of the calling page
  nlohmann::json args;
};

// Answers a call that ends later. Called once, on the main thread.
using Respond = std::function<void(PluginReply)>;

struct PluginCommand {
  RunOn run_on;
  std::function<PluginReply(PluginCall&)> run;
  // Set instead of `run` for a command that answers when something on the main thread ends,
  // such as a dialog that the user closes; it starts on the main thread.
  std::function<void(PluginCall&, Respond)> start;
};

enum class Startup { go_on, end_process };

class Plugin {
 public:
  explicit Plugin(std::string name) : name_(std::move(name)) {}
  virtual ~Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const std::string& name() const { return name_; }
  const PluginCommand* command(std::string_view name) const;

  // Runs once, in registration order, before the display is opened. `end_process` ends the
  // program successfully at once (a second start that handed over its arguments).
  virtual Result<Startup, std::string> start(App&) { return Startup::go_on; }

 protected:
  void add_command(std::string name, RunOn run_on, std::function<PluginReply(PluginCall&)> run);
  void add_deferred_command(std::string name, std::function<void(PluginCall&, Respond)> start);

 private:
  std::string name_;
  std::map<std::string, PluginCommand, std::less<>> commands_;
};

}  // namespace vq::shell
