// The command road through the shell, without a window: permission check, the program's own
// dispatch, plugin commands on the main thread and on the workers.

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "shell/app.hpp"
#include "shell/plugins/deep_link_plugin.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

class Dispatch : public ::testing::Test {
 protected:
  Dispatch() {
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<DeepLinkPlugin>());
    plugins.push_back(std::make_unique<Plugin>("fs"));
    app_ = std::make_unique<App>(
        build_app_context(), std::move(plugins),
        [this](std::string_view command, const Json& args,
               const WindowHandle& window) -> std::optional<InvokeReply> {
          handled_.push_back(std::string(command) + " " + args.dump() + " " + window.label());
          if (command == "is_from_microsoft_store") {
            return InvokeReply(std::string("false"));
          }
          if (command == "get_key_map") {
            return InvokeReply(Err{std::string("カギデータの取得に失敗しました。")});
          }
          return std::nullopt;
        },
        AppOptions{{"velquist"}, false});
  }

  // The reply envelope of one call from the main window's page.
  Json call(const std::string& command, Json args = Json::object(),
            CallSite site = CallSite{"main", kLocalOrigin, true}) {
    std::optional<std::string> envelope;
    app_->dispatch(std::string(site.window_label), site,
                   BridgeMessage{command, std::move(args), ""},
                   [&](std::string reply) { envelope = std::move(reply); });
    // Worker commands answer through the main loop.
    for (int i = 0; i < 1000 && !envelope; ++i) {
      g_main_context_iteration(nullptr, TRUE);
    }
    EXPECT_TRUE(envelope) << command << " was never answered";
    return envelope ? Json::parse(*envelope) : Json();
  }

  static Json ok(Json value) { return Json{{"ok", true}, {"value", std::move(value)}}; }
  static Json failure(const std::string& text) { return Json{{"ok", false}, {"error", text}}; }

  std::vector<std::string> handled_;
  std::unique_ptr<App> app_;
};

TEST_F(Dispatch, ProgramCommandsGoToTheInvokeHandler) {
  EXPECT_EQ(call("is_from_microsoft_store"), ok(false));
  EXPECT_EQ(call("get_key_map", Json{{"uid", "u1"}}), failure("カギデータの取得に失敗しました。"));
  EXPECT_EQ(handled_, (std::vector<std::string>{"is_from_microsoft_store {} main",
                                                R"(get_key_map {"uid":"u1"} main)"}));
}

TEST_F(Dispatch, UnknownProgramCommandIsRejectedByTheShell) {
  EXPECT_EQ(call("Get_Key_Map"), failure("command Get_Key_Map not found"));
  EXPECT_EQ(handled_.size(), 1u);  // the dispatch was asked and declined
}

TEST_F(Dispatch, RefusedCallsRunNothing) {
  const Json refused =
      call("get_key_map", Json::object(), CallSite{"main", "https://x.test", true});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_TRUE(handled_.empty());

  const Json not_granted = call("plugin:window|close");
  EXPECT_EQ(not_granted, failure("plugin:window|close not allowed: no permission grants it"));
}

TEST_F(Dispatch, GrantedNamesWithoutACommandSayWhy) {
  const struct {
    const char* command;
    const char* text;
  } cases[] = {
      // A permission set's name, granted but naming no command.
      {"plugin:fs|scope-app-index", "command plugin:fs|scope-app-index not found"},
      {"plugin:tray|new", "plugin:tray|new: not supported on this platform"},
      {"plugin:menu|popup", "plugin:menu|popup: not supported on this platform"},
      {"plugin:image|rgba", "plugin:image|rgba: not supported on this platform"},
  };
  for (const auto& [command, text] : cases) {
    EXPECT_EQ(call(command), failure(text)) << command;
  }
  EXPECT_TRUE(handled_.empty());
}

TEST_F(Dispatch, EventSubscriptionsGetDistinctIds) {
  const Json first = call("plugin:event|listen", Json{{"event", "update-key-map"}});
  const Json second = call("plugin:event|listen", Json{{"event", "deep-link"}});
  ASSERT_EQ(first["ok"], true);
  ASSERT_EQ(second["ok"], true);
  EXPECT_NE(first["value"], second["value"]);
  EXPECT_EQ(
      call("plugin:event|unlisten", Json{{"event", "deep-link"}, {"eventId", second["value"]}}),
      ok(nullptr));
}

TEST_F(Dispatch, EventCommandsCheckTheirArguments) {
  EXPECT_EQ(call("plugin:event|listen")["ok"], false);
  EXPECT_EQ(call("plugin:event|listen", Json{{"event", 3}})["ok"], false);
  EXPECT_EQ(call("plugin:event|listen", Json{{"event", "bad name!"}})["ok"], false);
  EXPECT_EQ(call("plugin:event|unlisten", Json{{"event", "deep-link"}})["ok"], false);
}

TEST_F(Dispatch, EmittingWithoutAWindowFails) {
  const Json answer = call("plugin:event|emit", Json{{"event", "deep-link"}, {"payload", "x"}});
  EXPECT_EQ(answer, failure("no window is open to receive events"));
  EXPECT_FALSE(app_->emit("deep-link", "x"));
}

TEST_F(Dispatch, DeepLinkCurrentRunsOnAWorker) {
  auto* deep_link = app_->plugin<DeepLinkPlugin>();
  ASSERT_NE(deep_link, nullptr);
  ASSERT_TRUE(deep_link->start(*app_));
  EXPECT_EQ(call("plugin:deep-link|get_current"), ok(nullptr));

  deep_link->handle_arguments(*app_, {"velquist", "velquist://share?id=7"});
  EXPECT_EQ(call("plugin:deep-link|get_current"), ok(Json::array({"velquist://share?id=7"})));
}

}  // namespace
}  // namespace vq::shell
