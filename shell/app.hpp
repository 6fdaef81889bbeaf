#pragma once

// The running application: its context, plugins, windows and the command road from the page.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "result.hpp"
#include "shell/app_context.hpp"
#include "shell/bridge_message.hpp"
#include "shell/permissions.hpp"
#include "shell/plugin.hpp"
#include "shell/worker_pool.hpp"

namespace vq::shell {

class App;
class Window;
class WebContext;
struct MainThreadWaits;

// The window whose page made a call.
class WindowHandle {
 public:
  WindowHandle(App& app, std::string label) : app_(&app), label_(std::move(label)) {}
  App& app() const { return *app_; }
  const std::string& label() const { return label_; }

 private:
  App* app_;
  std::string label_;
};

// A program command's answer: the JSON text of its value, or the text the page is rejected with.
using InvokeReply = Result<std::string, std::string>;

// The program's own command dispatch. Runs on the command thread, one call at a time in the order
// the calls arrived; nothing means the name is none of the program's commands.
using InvokeHandler = std::function<std::optional<InvokeReply>(
    std::string_view command, const nlohmann::json& args, const WindowHandle& window)>;

// Answers one call with its reply envelope; called exactly once, on the main thread.
using ReplyFn = std::function<void(std::string envelope)>;

// Asks the program command that runs, if any, to stop soon; callable from any thread.
using CommandStop = std::function<void()>;

struct AppOptions {
  std::vector<std::string> args;  // the program's own, program path first
  bool automation = false;        // driven by WebDriver (VQ_AUTOMATION=1): never hands over
  // The longest reply envelope that the page is sent, counted as sent (JSON text, escapes
  // included); the plugins' reads refuse by it too. Tests give a small one.
  std::size_t max_answer_bytes = kMaxAnswerBytes;
};

class App {
 public:
  // `stop` is asked once the windows have gone, before the application waits for the command that
  // runs: nobody is left to take its answer.
  App(AppContext context, std::vector<std::unique_ptr<Plugin>> plugins, InvokeHandler handler,
      CommandStop stop, AppOptions options);
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // Starts the plugins, opens the windows and runs until the last window closes or exit() is
  // called. Returns the exit status.
  Result<int, std::string> run();
  void exit(int status);
  // Ends the application: run() returns `why` as its failure.
  void fail(std::string why);
  // The status that exit() asked for, while the application has not ended yet.
  std::optional<int> exit_status() const { return exit_status_; }

  const AppContext& context() const { return context_; }
  const AppOptions& options() const { return options_; }

  // Sends an event to the pages of every window / of one window. Fails when no page is there to
  // take it. Callable from any thread: from another one it waits until the main thread has
  // handed the event over, so an event a command sends reaches the page before its reply.
  Result<void, std::string> emit(std::string_view event, const nlohmann::json& payload);
  Result<void, std::string> emit_to(std::string_view label, std::string_view event,
                                    const nlohmann::json& payload);

  Window* window(std::string_view label);
  Plugin* plugin_named(std::string_view name);
  template <class P>
  P* plugin() {
    for (auto& plugin : plugins_) {
      if (auto* wanted = dynamic_cast<P*>(plugin.get())) {
        return wanted;
      }
    }
    return nullptr;
  }

  // Runs `task` on the main thread; callable from any thread.
  void run_on_main(std::function<void()> task);
  // Runs `task` on the main thread and answers its result; callable from any thread. Fails with
  // "the application is ending", without running `task`, once the application stops.
  Result<void, std::string> run_on_main_and_wait(std::function<Result<void, std::string>()> task);

  // Checks and runs one call of a page and answers it through `reply`.
  void dispatch(const std::string& window_label, const CallSite& site, BridgeMessage message,
                ReplyFn reply);

  // Called by a window whose widget GTK is destroying.
  void window_closed(const std::string& label);

  // With VQ_SHELL_TRACE set, writes "vq-shell: <line>" to standard error: page loads and sent
  // events, for tests that watch a running instance from outside.
  void trace(std::string_view line) const;

 private:
  void run_plugin_command(const PluginCommandName& name, const std::string& window_label,
                          BridgeMessage message, ReplyFn reply);
  void run_program_command(const std::string& window_label, BridgeMessage message, ReplyFn reply);
  void answer_call(std::uint64_t id, std::string envelope);
  void stop_background_work();

  AppContext context_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  InvokeHandler handler_;
  CommandStop stop_;
  AppOptions options_;
  bool trace_;
  std::optional<int> exit_status_;
  std::thread::id main_thread_;
  std::shared_ptr<MainThreadWaits> main_waits_;
  std::optional<std::string> failure_;
  std::unique_ptr<WorkerPool> workers_;
  // One thread, so that program commands run one at a time in arrival order: their effects on
  // the key store stay those of a serial run, and the window stays responsive meanwhile.
  std::unique_ptr<WorkerPool> commands_;
  std::uint64_t next_call_ = 1;
  std::map<std::uint64_t, ReplyFn> pending_calls_;
  std::unique_ptr<WebContext> web_context_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
};

}  // namespace vq::shell
