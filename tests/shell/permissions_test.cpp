#include "shell/permissions.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/app_context.hpp"

namespace vq::shell {
namespace {

struct DecisionCase {
  const char* what;
  const char* command;
  CallSite site;
  bool allowed;
};

const CallSite kMainPage{"main", kLocalOrigin, true};

class PermissionDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(PermissionDecision, FollowsTheTable) {
  const auto context = build_app_context();
  const auto& [what, command, site, allowed] = GetParam();
  const std::optional<std::string> refusal = refusal_for(context.permissions, command, site);
  EXPECT_EQ(!refusal.has_value(), allowed) << what;
  if (refusal) {
    EXPECT_NE(refusal->find(command), std::string::npos) << "the refusal names the command";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, PermissionDecision,
    ::testing::Values(
        DecisionCase{"granted key", "plugin:updater|check", kMainPage, true},
        DecisionCase{"granted key", "plugin:fs|write_text_file", kMainPage, true},
        DecisionCase{"key granted twice", "plugin:dialog|save", kMainPage, true},
        DecisionCase{"permission-set name, granted", "plugin:fs|scope-app-index", kMainPage, true},
        DecisionCase{"key not in the table", "plugin:window|close", kMainPage, false},
        DecisionCase{"unknown plugin", "plugin:secrets|read", kMainPage, false},
        DecisionCase{"key differing in case", "plugin:updater|Check", kMainPage, false},
        DecisionCase{
            "other window", "plugin:updater|check", {"settings", kLocalOrigin, true}, false},
        DecisionCase{"other origin",
                     "plugin:updater|check",
                     {"main", "https://updates.velquist.com", true},
                     false},
        DecisionCase{"same host, other scheme",
                     "plugin:updater|check",
                     {"main", "http://localhost", true},
                     false},
        DecisionCase{"subframe", "plugin:updater|check", {"main", kLocalOrigin, false}, false},
        DecisionCase{"own command, not looked up", "get_key_map", kMainPage, true},
        DecisionCase{"own command from another window",
                     "get_key_map",
                     {"settings", kLocalOrigin, true},
                     true},
        DecisionCase{"own command from another origin",
                     "get_key_map",
                     {"main", "https://example.com", true},
                     false},
        DecisionCase{
            "own command from a subframe", "get_key_map", {"main", kLocalOrigin, false}, false}));

TEST(PermissionTable, KeysAreSortedAndUnique) {
  const auto context = build_app_context();
  const auto& entries = context.permissions.entries;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    EXPECT_LT(entries[i - 1].key, entries[i].key);
  }
  EXPECT_TRUE(context.permissions.fs_scope.allow.empty());
  EXPECT_TRUE(context.permissions.fs_scope.deny.empty());
}

TEST(PluginCommandName, SplitsPluginAndCommand) {
  const auto name = parse_plugin_command("plugin:deep-link|get_current");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->plugin, "deep-link");
  EXPECT_EQ(name->command, "get_current");
  for (const char* not_plugin :
       {"get_key_map", "plugin:", "plugin:fs", "plugin:|open", "plugin:fs|", "Plugin:fs|open"}) {
    EXPECT_FALSE(parse_plugin_command(not_plugin)) << not_plugin;
  }
}

TEST(Origin, IsSchemeHostAndPort) {
  const struct {
    const char* uri;
    const char* origin;
  } cases[] = {
      {"app://localhost/", "app://localhost"},
      {"app://localhost/user?tab=1#x", "app://localhost"},
      {"APP://localhost/", "app://localhost"},
      {"http://127.0.0.1:9099/emulator", "http://127.0.0.1:9099"},
      {"app://localhost.example.com/", "app://localhost.example.com"},
      {"about:blank", ""},
      {"data:text/html,<p>", ""},
      {"not a uri", ""},
      {"", ""},
  };
  for (const auto& [uri, origin] : cases) {
    EXPECT_EQ(origin_of(uri), origin) << uri;
  }
}

}  // namespace
}  // namespace vq::shell
