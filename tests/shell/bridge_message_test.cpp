#include "shell/bridge_message.hpp"

#include <gtest/gtest.h>

#include "shell/drag_drop.hpp"
#include "shell/plugins/event_plugin.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

TEST(BridgeMessage, TakesCommandArgumentsAndToken) {
  auto message = parse_bridge_message(R"({"cmd":"init_key","args":{"uid":"u"},"token":"t1"})");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->cmd, "init_key");
  EXPECT_EQ(message->args, (Json{{"uid", "u"}}));
  EXPECT_EQ(message->token, "t1");

  auto bare = parse_bridge_message(R"({"cmd":"is_from_microsoft_store"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->args, Json::object());
  EXPECT_EQ(bare->token, "");
}

TEST(BridgeMessage, RefusesCallsWithoutACommandName) {
  for (const char* text : {"", "null", "[]", R"({"args":{}})", R"({"cmd":5})", "{"}) {
    EXPECT_FALSE(parse_bridge_message(text)) << text;
  }
}

TEST(BridgeMessage, EnvelopesCarryValueOrText) {
  EXPECT_EQ(Json::parse(ok_envelope(R"({"a":[1,null]})")),
            (Json{{"ok", true}, {"value", Json{{"a", Json::array({1, nullptr})}}}}));
  EXPECT_EQ(Json::parse(ok_envelope("null")), (Json{{"ok", true}, {"value", nullptr}}));
  const std::string text = "ファイル \"x\"\n\\ not found";
  EXPECT_EQ(Json::parse(error_envelope(text)), (Json{{"ok", false}, {"error", text}}));
}

TEST(BridgeMessage, TextThatIsNotUtf8StillMakesValidJson) {
  const std::string broken = "path/\xff\xfe.vqst";
  const Json parsed = Json::parse(error_envelope(broken));
  EXPECT_EQ(parsed["error"], "path/\xEF\xBF\xBD\xEF\xBF\xBD.vqst");
  EXPECT_EQ(json_text(Json(broken)), "\"path/\xEF\xBF\xBD\xEF\xBF\xBD.vqst\"");
}

TEST(DroppedFiles, BecomeNativePaths) {
  const char* uris[] = {"file:///home/user/My%20Files/a.vqst", "https://example.com/x.txt",
                        "file:///tmp/%E3%83%86%E3%82%B9%E3%83%88.txt", "not a uri", nullptr};
  EXPECT_EQ(paths_from_uris(uris),
            (std::vector<std::string>{"/home/user/My Files/a.vqst", "/tmp/テスト.txt"}));
  EXPECT_TRUE(paths_from_uris(nullptr).empty());
}

TEST(EventNames, AllowTheUsualCharactersOnly) {
  for (const char* good :
       {"deep-link", "update-key-map", "deep-link://new-url", "drag_drop", "a1"}) {
    EXPECT_TRUE(is_valid_event_name(good)) << good;
  }
  for (const char* bad : {"", "deep link", "x.y", "ü", "a\"b"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
}

}  // namespace
}  // namespace vq::shell
