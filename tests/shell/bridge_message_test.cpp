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

// A call of `command` whose args hold `payload`.
std::string call_with(const std::string& command, const std::string& payload) {
  return R"({"cmd":")" + command + R"(","args":{"event":"e","payload":)" + payload + "}}";
}

std::string arrays_nested(std::size_t levels) {
  return std::string(levels, '[') + "0" + std::string(levels, ']');
}

std::string objects_nested(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) {
    text += R"({"a":)";
  }
  return text + "0" + std::string(levels, '}');
}

TEST(BridgeMessage, RefusesCallsNestedTooDeeplyBeforeParsingThem) {
  const std::string emit = "plugin:event|emit";
  const std::size_t envelope = 2;  // the call object and its args
  // An escaped backslash and an escaped quote: the string goes on, and the brackets are text.
  const std::string brackets_in_text = R"("\\\")" + std::string(500, '[') + R"(")";
  const struct {
    const char* name;
    std::string text;
    bool accepted;
  } cases[] = {
      {"at the limit", call_with(emit, arrays_nested(kMaxCallDepth - envelope)), true},
      {"one level more", call_with(emit, arrays_nested(kMaxCallDepth - envelope + 1)), false},
      {"far deeper than a stack holds", call_with(emit, arrays_nested(200000)), false},
      {"objects count as well", call_with("init_key", objects_nested(kMaxCallDepth)), false},
      {"brackets inside strings do not", call_with(emit, brackets_in_text), true},
  };
  for (const auto& [name, text, accepted] : cases) {
    auto message = parse_bridge_message(text);
    if (accepted) {
      EXPECT_TRUE(message) << name;
    } else {
      ASSERT_FALSE(message) << name;
      EXPECT_EQ(message.error(), "malformed call: nested deeper than 128 levels") << name;
    }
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
