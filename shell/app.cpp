#include "shell/app.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "json/args.hpp"
#include "os_error.hpp"
#include "os_random.hpp"
#include "shell/plugins/app_plugin.hpp"
#include "shell/plugins/event_plugin.hpp"
#include "shell/plugins/path_plugin.hpp"
#include "shell/plugins/resources_plugin.hpp"
#include "shell/plugins/webview_plugin.hpp"
#include "shell/plugins/window_plugin.hpp"
#include "shell/web_context.hpp"
#include "shell/window.hpp"
#include "utf8.hpp"

namespace vq::shell {

// Shared with the tasks that other threads post to the main thread, which may outlive the App
// in the main loop's queue.
struct MainThreadWaits {
  std::mutex mutex;
  std::condition_variable answered;
  bool ending = false;  // set on the main thread; from then on queued tasks must not touch the App
};

namespace {

constexpr std::size_t kWorkerThreads = 4;
constexpr const char* kEndingText = "the application is ending";

// Core plugins whose commands make no sense for this program: it creates no images, menus or
// tray icons.
constexpr std::array<std::string_view, 3> kUnsupportedPlugins{"image", "menu", "tray"};

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void drop_task(gpointer data) {
  const std::unique_ptr<Task> owned(static_cast<Task*>(data));
}

std::string plugin_envelope(const PluginReply& answer) {
  return answer ? ok_envelope(json_text(*answer)) : error_envelope(answer.error());
}

// A command's own JSON text, counted as it is sent before it is written: one too long for the page
// is refused unwritten, one that fits is written once, into its envelope.
std::string written_envelope(const PluginTextReply& answer, std::string_view command,
                             std::size_t max_bytes) {
  if (!answer) {
    return error_envelope(answer.error());
  }
  if (const std::size_t length = ok_envelope_length(answer->length); length > max_bytes) {
    return error_envelope(too_large_failure(command, length, max_bytes));
  }
  return ok_envelope(answer->length, answer->write);
}

// A program command writes its JSON text itself, with neither json_text nor the plugins' writers,
// which write only UTF-8: its bytes that are not UTF-8 become U+FFFD, which WebKit's conversion of
// the text would not take.
std::string program_envelope(const std::optional<InvokeReply>& answer, const std::string& command) {
  if (!answer) {
    return error_envelope("command " + command + " not found");
  }
  if (!*answer) {
    return error_envelope(answer->error());
  }
  const std::string& value = answer->value();
  return is_valid_utf8(value) ? ok_envelope(value) : ok_envelope(with_invalid_utf8_replaced(value));
}

// The envelope that `write` makes of a command's outcome, ready for the page, or the failure that
// says it is longer than `max_bytes`. Whatever the command or the writing throws becomes the
// call's failure: a plugin or a program command must not end the program, and on a worker or
// inside a GLib callback an exception would.
template <class Write>
std::string envelope_of(std::string_view command, std::size_t max_bytes, Write&& write) {
  try {
    return answerable(write(), command, max_bytes);
  } catch (...) {
    return error_envelope(thrown_failure(command));
  }
}

// The envelope of a command that answers as it returns, with its value or its own JSON text.
std::string envelope_now(const PluginCommand& command, PluginCall& call, std::string_view name,
                         std::size_t max_bytes) {
  return envelope_of(name, max_bytes, [&] {
    return command.write ? written_envelope(command.write(call), name, max_bytes)
                         : plugin_envelope(command.run(call));
  });
}

}  // namespace

App::App(AppContext context, std::vector<std::unique_ptr<Plugin>> plugins, InvokeHandler handler,
         CommandStop stop, AppOptions options)
    : context_(std::move(context)),
      plugins_(std::move(plugins)),
      handler_(std::move(handler)),
      stop_(std::move(stop)),
      options_(std::move(options)),
      trace_(std::getenv("VQ_SHELL_TRACE") != nullptr),
      main_thread_(std::this_thread::get_id()),
      main_waits_(std::make_shared<MainThreadWaits>()),
      workers_(std::make_unique<WorkerPool>(kWorkerThreads)),
      commands_(std::make_unique<WorkerPool>(1)) {
  plugins_.push_back(std::make_unique<AppPlugin>());
  plugins_.push_back(std::make_unique<EventPlugin>());
  plugins_.push_back(std::make_unique<PathPlugin>());
  plugins_.push_back(std::make_unique<ResourcesPlugin>());
  plugins_.push_back(std::make_unique<WebviewPlugin>());
  plugins_.push_back(std::make_unique<WindowPlugin>());
}

App::~App() {
  windows_.clear();
  stop_background_work();
}

void App::stop_background_work() {
  {
    const std::lock_guard lock(main_waits_->mutex);
    main_waits_->ending = true;
  }
  // A command waiting for the main thread gets its answer now and can finish; the one that runs
  // is asked to stop and waited for, the ones that have not started are dropped.
  main_waits_->answered.notify_all();
  if (commands_ && stop_) {
    stop_();
  }
  commands_.reset();
  workers_.reset();
  // Answers that workers posted before they stopped still reach their callers.
  while (!pending_calls_.empty() && g_main_context_iteration(nullptr, FALSE)) {
  }
  pending_calls_.clear();
}

Result<int, std::string> App::run() {
  for (auto& plugin : plugins_) {
    auto started = plugin->start(*this);
    if (!started) {
      return Err{"plugin " + plugin->name() + ": " + started.error()};
    }
    if (*started == Startup::end_process) {
      return 0;
    }
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    return Err{std::string("cannot open the display")};
  }
  web_context_ = std::make_unique<WebContext>(*this);
  for (const auto& config : context_.config.windows) {
    // Handed only to the script in the window's top frame.
    auto token = random_hex(16);
    if (!token) {
      return Err{"cannot make the bridge token: " + os_error_text(token.error())};
    }
    windows_.emplace(config.label,
                     std::make_unique<Window>(*this, *web_context_, config, std::move(*token)));
  }
  if (!windows_.empty() && !exit_status_) {
    gtk_main();
  }
  windows_.clear();
  stop_background_work();
  if (failure_) {
    return Err{*failure_};
  }
  return exit_status_.value_or(0);
}

void App::exit(int status) {
  exit_status_ = status;
  if (gtk_main_level() > 0) {
    gtk_main_quit();
  }
}

void App::fail(std::string why) {
  failure_ = std::move(why);
  if (gtk_main_level() > 0) {
    gtk_main_quit();
  }
}

void App::window_closed(const std::string& label) {
  const auto found = windows_.find(label);
  if (found == windows_.end()) {
    return;
  }
  // The widget is going already; the Window only lets go of it.
  found->second->forget_widget();
  windows_.erase(found);
  if (windows_.empty() && gtk_main_level() > 0) {
    gtk_main_quit();
  }
}

Result<void, std::string> App::emit(std::string_view event, const nlohmann::json& payload) {
  if (std::this_thread::get_id() != main_thread_) {
    return run_on_main_and_wait(
        [this, event = std::string(event), payload] { return emit(event, payload); });
  }
  if (windows_.empty()) {
    return Err{std::string("no window is open to receive events")};
  }
  for (auto& [label, window] : windows_) {
    if (auto sent = window->deliver(event, payload); !sent) {
      return sent;
    }
  }
  trace("event " + std::string(event) + " " + json_text(payload));
  return {};
}

Result<void, std::string> App::emit_to(std::string_view label, std::string_view event,
                                       const nlohmann::json& payload) {
  if (std::this_thread::get_id() != main_thread_) {
    return run_on_main_and_wait([this, label = std::string(label), event = std::string(event),
                                 payload] { return emit_to(label, event, payload); });
  }
  Window* target = window(label);
  if (target == nullptr) {
    return Err{"no window labelled \"" + std::string(label) + "\""};
  }
  if (auto sent = target->deliver(event, payload); !sent) {
    return sent;
  }
  trace("event " + std::string(event) + " " + json_text(payload));
  return {};
}

Window* App::window(std::string_view label) {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

Plugin* App::plugin_named(std::string_view name) {
  const auto found = std::find_if(plugins_.begin(), plugins_.end(),
                                  [&](const auto& plugin) { return plugin->name() == name; });
  return found == plugins_.end() ? nullptr : found->get();
}

void App::run_on_main(std::function<void()> task) {
  auto owned = std::make_unique<Task>(std::move(task));
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, owned.release(), drop_task);
}

Result<void, std::string> App::run_on_main_and_wait(
    std::function<Result<void, std::string>()> task) {
  if (std::this_thread::get_id() == main_thread_) {
    return task();
  }
  auto waits = main_waits_;
  auto outcome = std::make_shared<std::optional<Result<void, std::string>>>();
  {
    const std::lock_guard lock(waits->mutex);
    if (waits->ending) {
      return Err{std::string(kEndingText)};
    }
  }
  run_on_main([waits, outcome, task = std::move(task)] {
    {
      const std::lock_guard lock(waits->mutex);
      if (waits->ending) {
        return;
      }
    }
    // Not ending: the App lives at least until this task returns, both being on this thread.
    auto result = task();
    const std::lock_guard lock(waits->mutex);
    *outcome = std::move(result);
    waits->answered.notify_all();
  });
  std::unique_lock lock(waits->mutex);
  waits->answered.wait(lock, [&] { return outcome->has_value() || waits->ending; });
  if (*outcome) {
    return std::move(**outcome);
  }
  return Err{std::string(kEndingText)};
}

void App::trace(std::string_view line) const {
  if (trace_) {
    std::fprintf(stderr, "vq-shell: %.*s\n", static_cast<int>(line.size()), line.data());
  }
}

void App::dispatch(const std::string& window_label, const CallSite& site, BridgeMessage message,
                   ReplyFn reply) {
  if (auto refusal = refusal_for(context_.permissions, message.cmd, site)) {
    reply(error_envelope(*refusal));
    return;
  }
  // Checked here, before any command or the file scope sees the arguments, so that no command,
  // of a plugin or of the program, can forget it.
  if (const auto where = json_args::nul_character_at(message.args)) {
    reply(error_envelope("invalid argument " + (where->empty() ? "args" : *where) +
                         ": text must not hold a NUL character"));
    return;
  }
  if (const auto plugin_command = parse_plugin_command(message.cmd)) {
    run_plugin_command(*plugin_command, window_label, std::move(message), std::move(reply));
    return;
  }
  run_program_command(window_label, std::move(message), std::move(reply));
}

void App::run_program_command(const std::string& window_label, BridgeMessage message,
                              ReplyFn reply) {
  if (!handler_) {
    reply(error_envelope("command " + message.cmd + " not found"));
    return;
  }
  const std::uint64_t id = next_call_++;
  pending_calls_.emplace(id, std::move(reply));
  commands_->post([this, id, window_label, message = std::move(message)] {
    std::string envelope = envelope_of(message.cmd, options_.max_answer_bytes, [&] {
      return program_envelope(
          handler_(message.cmd, message.args, WindowHandle(*this, window_label)), message.cmd);
    });
    run_on_main([this, id, envelope = std::move(envelope)]() mutable {
      answer_call(id, std::move(envelope));
    });
  });
}

void App::run_plugin_command(const PluginCommandName& name, const std::string& window_label,
                             BridgeMessage message, ReplyFn reply) {
  const Plugin* plugin = plugin_named(name.plugin);
  const PluginCommand* command = plugin != nullptr ? plugin->command(name.command) : nullptr;
  if (command == nullptr) {
    const bool unsupported = std::find(kUnsupportedPlugins.begin(), kUnsupportedPlugins.end(),
                                       name.plugin) != kUnsupportedPlugins.end();
    reply(error_envelope(unsupported ? message.cmd + ": not supported on this platform"
                                     : "command " + message.cmd + " not found"));
    return;
  }
  PluginCall call{*this, window_label, std::move(message.args)};
  if (command->start) {
    const std::uint64_t id = next_call_++;
    pending_calls_.emplace(id, std::move(reply));
    try {
      command->start(call, [this, id, name = message.cmd](PluginReply answer) {
        answer_call(id, envelope_of(name, options_.max_answer_bytes,
                                    [&] { return plugin_envelope(answer); }));
      });
    } catch (...) {
      // An answer given before the throw has taken the call already.
      answer_call(id, error_envelope(thrown_failure(message.cmd)));
    }
    return;
  }
  if (command->run_on == RunOn::main_thread) {
    reply(envelope_now(*command, call, message.cmd, options_.max_answer_bytes));
    return;
  }
  const std::uint64_t id = next_call_++;
  pending_calls_.emplace(id, std::move(reply));
  workers_->post([this, id, command, name = message.cmd, call = std::move(call)]() mutable {
    // Written here rather than on the main thread, which then only hands the text over.
    std::string envelope = envelope_now(*command, call, name, options_.max_answer_bytes);
    run_on_main([this, id, envelope = std::move(envelope)]() mutable {
      answer_call(id, std::move(envelope));
    });
  });
}

void App::answer_call(std::uint64_t id, std::string envelope) {
  const auto found = pending_calls_.find(id);
  if (found == pending_calls_.end()) {
    return;
  }
  ReplyFn reply = std::move(found->second);
  pending_calls_.erase(found);
  reply(std::move(envelope));
}

}  // namespace vq::shell
