#pragma once

// A plugin: a name, the commands the page reaches as "plugin:<name>|<command>", and a start-up
// step that runs before any window exists.

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "result.hpp"

namespace vq::shell {

class App;

using PluginReply = Result<nlohmann::json, std::string>;

// A value's JSON text, which its command writes itself, straight into the answer: a file's bytes
// as a Json value cost many times their size before they are written. Its length is known first,
// so an answer too long for the page is refused without being written.
struct JsonText {
  std::size_t length;                           // of what `write` appends
  std::function<void(std::string& out)> write;  // appends the text: JSON, valid UTF-8
};
using PluginTextReply = Result<JsonText, std::string>;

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
  // Set instead of `run` for a command that writes its value's JSON text itself.
  std::function<PluginTextReply(PluginCall&)> write;
};

// A row of a plugin's command table: the name that the page calls, where the command runs, and
// the function that answers it.
struct CommandRow {
  std::string_view name;
  RunOn run_on;
  PluginReply (*run)(PluginCall&);
};

// A row whose command is a member function of the plugin `P`, for commands that use its state.
template <class P>
struct MemberCommandRow {
  std::string_view name;
  RunOn run_on;
  PluginReply (P::*run)(PluginCall&);
};

// A row whose command is a member function of `P` that writes its value's JSON text itself.
template <class P>
struct MemberTextCommandRow {
  std::string_view name;
  RunOn run_on;
  PluginTextReply (P::*write)(PluginCall&);
};

// A row of commands that answer later (see PluginCommand::start); they start on the main thread.
template <class P>
struct DeferredCommandRow {
  std::string_view name;
  void (P::*start)(PluginCall&, Respond);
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
  void add_text_command(std::string name, RunOn run_on,
                        std::function<PluginTextReply(PluginCall&)> write);

  void add_commands(std::span<const CommandRow> rows);

  // `self` is the plugin itself, which owns its commands and so outlives them.
  template <class P>
  void add_commands(P& self, std::span<const MemberCommandRow<std::type_identity_t<P>>> rows) {
    for (const auto& row : rows) {
      add_command(std::string(row.name), row.run_on,
                  [&self, run = row.run](PluginCall& call) { return (self.*run)(call); });
    }
  }

  template <class P>
  void add_commands(P& self, std::span<const MemberTextCommandRow<std::type_identity_t<P>>> rows) {
    for (const auto& row : rows) {
      add_text_command(
          std::string(row.name), row.run_on,
          [&self, write = row.write](PluginCall& call) { return (self.*write)(call); });
    }
  }

  template <class P>
  void add_commands(P& self, std::span<const DeferredCommandRow<std::type_identity_t<P>>> rows) {
    for (const auto& row : rows) {
      add_deferred_command(std::string(row.name),
                           [&self, start = row.start](PluginCall& call, Respond respond) {
                             (self.*start)(call, std::move(respond));
                           });
    }
  }

 private:
  std::string name_;
  std::map<std::string, PluginCommand, std::less<>> commands_;
};

}  // namespace vq::shell
