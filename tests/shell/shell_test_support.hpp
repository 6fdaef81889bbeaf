#pragma once

// Helpers for the shell's tests: private folders, external tools, and a shell application
// without windows whose plugin calls are answered through the main loop.

#include <glib.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "shell/app.hpp"

namespace vq::shell::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    GError* error = nullptr;
    char* made = g_dir_make_tmp("vq-shell-test-XXXXXX", &error);
    EXPECT_NE(made, nullptr) << (error != nullptr ? error->message : "");
    if (error != nullptr) {
      g_error_free(error);
    }
    path_ = made != nullptr ? made : "";
    g_free(made);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and error
};

// Runs a program found on PATH, with standard input from /dev/null.
inline ToolRun run_tool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  char* out = nullptr;
  char* err = nullptr;
  int wait_status = 0;
  ToolRun run;
  if (g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                   &wait_status, nullptr)) {
    run.status = g_spawn_check_wait_status(wait_status, nullptr) ? 0 : 1;
    run.output = std::string(out != nullptr ? out : "") + (err != nullptr ? err : "");
  }
  g_free(out);
  g_free(err);
  return run;
}

inline std::string read_text(const std::filesystem::path& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  std::string text;
  if (g_file_get_contents(path.c_str(), &contents, &length, nullptr)) {
    text.assign(contents, length);
  }
  g_free(contents);
  return text;
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  ASSERT_TRUE(
      g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr))
      << path;
}

// An application with the given plugins (the core ones come with it), started like a run of the
// program but without a display or windows, that sends the page answers of `max_answer_bytes`.
class ShellApp {
 public:
  explicit ShellApp(std::vector<std::unique_ptr<Plugin>> plugins,
                    std::size_t max_answer_bytes = kMaxAnswerBytes) {
    app_ = std::make_unique<App>(build_app_context(), std::move(plugins), nullptr, nullptr,
                                 AppOptions{{"velquist"}, false, max_answer_bytes});
  }

  // Runs each plugin's start step; the program's run does the same before opening windows.
  void start(Plugin& plugin) { ASSERT_TRUE(plugin.start(*app_)); }

  App& app() { return *app_; }

  using Envelope = std::shared_ptr<std::optional<std::string>>;

  // Sends a call from the main window's page; its answer arrives later through the main loop.
  Envelope begin(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    auto envelope = std::make_shared<std::optional<std::string>>();
    app_->dispatch("main", CallSite{"main", kLocalOrigin, true},
                   BridgeMessage{command, std::move(args), ""},
                   [envelope](std::string reply) { *envelope = std::move(reply); });
    return envelope;
  }

  // Runs the main loop until the call is answered: {ok, value} or {ok, error}.
  static nlohmann::json wait(const Envelope& envelope) {
    for (int i = 0; i < 100000 && !*envelope; ++i) {
      g_main_context_iteration(nullptr, TRUE);
    }
    EXPECT_TRUE(*envelope) << "a call was never answered";
    return *envelope ? nlohmann::json::parse(**envelope) : nlohmann::json();
  }

  // The text of the envelope, as the page is sent it, once the call is answered.
  static std::string sent(const Envelope& envelope) {
    wait(envelope);
    return envelope->value_or("");
  }

  nlohmann::json call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    return wait(begin(command, std::move(args)));
  }

  // The value of a call that must succeed.
  nlohmann::json value(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    const nlohmann::json answer = call(command, std::move(args));
    EXPECT_EQ(answer["ok"], true) << command << ": " << answer.dump();
    return answer.value("value", nlohmann::json());
  }

  // The failure text of a call that must fail.
  std::string failure(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    const nlohmann::json answer = call(command, std::move(args));
    EXPECT_EQ(answer["ok"], false) << command << ": " << answer.dump();
    return answer.value("error", std::string());
  }

 private:
  std::unique_ptr<App> app_;
};

inline nlohmann::json ok(nlohmann::json value) {
  return nlohmann::json{{"ok", true}, {"value", std::move(value)}};
}
inline nlohmann::json failed(const std::string& text) {
  return nlohmann::json{{"ok", false}, {"error", text}};
}

}  // namespace vq::shell::testing
