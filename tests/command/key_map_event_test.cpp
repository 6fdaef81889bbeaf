// When the page hears "update-key-map", and what a lost event does to a command's answer.

#include "command/key_map_event.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "key/key_json.hpp"
#include "sandbox.hpp"

namespace vq {
namespace {

using nlohmann::json;
using testing::alice;
using testing::bob;
using testing::RecordingEventSink;
using testing::Sandbox;
using testing::SentEvent;

const SentEvent kUpdate{"update-key-map", json("")};

TEST(KeyMapEventTest, EmitUpdateKeyMapPassesFailuresOnAndReportsALostEvent) {
  const struct {
    const char* name;
    bool change_fails;
    bool send_fails;
    std::optional<std::string> expected_failure;
    std::size_t events;
  } cases[] = {
      {"change made, event sent", false, false, std::nullopt, 1},
      {"change made, event lost", false, true, "error to emit event", 0},
      {"change failed", true, false, "gateway text", 0},
      {"change failed, no window", true, true, "gateway text", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingEventSink window;
    window.fail = c.send_fails;
    Result<void, std::string> change;
    if (c.change_fails) {
      change = Err{"gateway text"};
    }
    const auto result = emit_update_key_map(window, std::move(change));
    EXPECT_EQ(result ? std::nullopt : std::optional(result.error()), c.expected_failure);
    EXPECT_EQ(window.events, std::vector<SentEvent>(c.events, kUpdate));
  }
}

// The three commands that change keys for the page fail when the page cannot be told; the
// change stays made.
TEST(KeyMapEventTest, ALostEventFailsUpdateImportAndMoveButKeepsTheirChange) {
  Key renamed = alice();
  renamed.owner_name = "Renamed";
  std::string renamed_json;
  write_key_json(renamed_json, renamed);
  const struct {
    const char* command;
    json args;
    std::function<bool(Sandbox&)> change_made;
  } cases[] = {
      {"update_key",
       {{"uid", "u1"}, {"key", json::parse(renamed_json)}},
       [](Sandbox& s) { return s.gateway().get_key("u1", alice().id)->owner_name == "Renamed"; }},
      {"update_owner",
       {{"oldUid", "u1"}, {"newUid", "u2"}},
       [](Sandbox& s) { return s.gateway().get_key_map("u2").has_value(); }},
      {"import_key_map",
       {{"uid", "u1"}, {"targetPath", "@recovery.json"}},
       [](Sandbox& s) { return s.gateway().get_key("u1", bob().id).has_value(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Sandbox sandbox;
    sandbox.window.fail = true;
    const auto reply = sandbox.call(c.command, c.args);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->error(), "error to emit event");
    EXPECT_TRUE(c.change_made(sandbox));
  }
}

TEST(KeyMapEventTest, InitKeyAnswersTheNewIdAsTextAndAlwaysTellsThePage) {
  const struct {
    const char* name;
    json args;
    std::optional<std::string> email;
  } cases[] = {
      {"without email", {{"uid", "u2"}, {"ownerName", "Dave"}}, std::nullopt},
      {"with email null", {{"uid", "u2"}, {"ownerName", "Dave"}, {"email", nullptr}}, std::nullopt},
      {"with email",
       {{"uid", "u2"}, {"ownerName", "Dave"}, {"email", "d@example.com"}},
       "d@example.com"},
      {"empty texts", {{"uid", ""}, {"ownerName", ""}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    const auto reply = sandbox.call("init_key", c.args);
    ASSERT_TRUE(reply.has_value());
    ASSERT_TRUE(*reply) << reply->error();
    const json id = json::parse(reply->value());
    ASSERT_TRUE(id.is_string()) << reply->value();
    EXPECT_EQ(id.get<std::string>().find_first_not_of("0123456789"), std::string::npos);
    const Key stored =
        sandbox.gateway().get_key(c.args["uid"].get<std::string>(), id.get<std::string>()).value();
    EXPECT_EQ(stored.owner_name, c.args["ownerName"].get<std::string>());
    EXPECT_EQ(stored.email, c.email);
    EXPECT_EQ(sandbox.window.events, std::vector<SentEvent>{kUpdate});
  }
}

TEST(KeyMapEventTest, InitKeyTellsThePageAfterAFailureAndIgnoresALostEvent) {
  {
    Sandbox sandbox;
    sandbox.protection->fail = true;
    const auto reply = sandbox.call("init_key", {{"uid", "u2"}, {"ownerName", "Dave"}});
    EXPECT_EQ(reply->error(), "カギデータの初期化に失敗しました。");
    EXPECT_EQ(sandbox.window.events, std::vector<SentEvent>{kUpdate});
  }
  {
    Sandbox sandbox;
    sandbox.window.fail = true;
    const auto reply = sandbox.call("init_key", {{"uid", "u2"}, {"ownerName", "Dave"}});
    ASSERT_TRUE(*reply) << reply->error();
    EXPECT_TRUE(sandbox.gateway()
                    .get_key("u2", json::parse(reply->value()).get<std::string>())
                    .has_value());
  }
}

}  // namespace
}  // namespace vq
