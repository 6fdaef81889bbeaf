// Calls that the dispatch does not take: unknown names and arguments that cannot be taken. Such a
// call runs nothing: no key is made or changed, no file written, no event sent.

#include <gtest/gtest.h>

#include <string>

#include "key/key_json.hpp"
#include "sandbox.hpp"
#include "support/files.hpp"

namespace vq {
namespace {

using nlohmann::json;
using testing::read_text;
using testing::Sandbox;

struct Rejection {
  const char* command;
  json args;
  std::string expected;
};

std::string key_reader_text(const json& value) {
  return read_key_from_value(value).error();
}

std::vector<Rejection> rejections() {
  const std::string uid = "invalid args `uid` for command `get_key_map`: ";
  return {
      // Each kind of wrong value where a text belongs.
      {"get_key_map", json::object(), uid + "missing field"},
      {"get_key_map", nullptr, uid + "missing field"},
      {"get_key_map", json::array({"u1"}), uid + "missing field"},
      {"get_key_map", {{"uid", nullptr}}, uid + "invalid type: null, expected a string"},
      {"get_key_map", {{"uid", 5}}, uid + "invalid type: integer `5`, expected a string"},
      {"get_key_map", {{"uid", -5}}, uid + "invalid type: integer `-5`, expected a string"},
      {"get_key_map",
       {{"uid", 1.5}},
       uid + "invalid type: floating point `1.5`, expected a string"},
      {"get_key_map", {{"uid", true}}, uid + "invalid type: boolean `true`, expected a string"},
      {"get_key_map", {{"uid", json::array()}}, uid + "invalid type: sequence, expected a string"},
      {"get_key_map", {{"uid", json::object()}}, uid + "invalid type: map, expected a string"},
      {"get_key_map", {{"UID", "u1"}}, uid + "missing field"},

      // The first argument that cannot be taken is the one named.
      {"encrypt_file", json::object(),
       "invalid args `publicKeyString` for command `encrypt_file`: missing field"},
      {"encrypt_file",
       {{"publicKeyString", "k"}, {"targetPath", 1}, {"encryptedFilePath", 2}},
       "invalid args `targetPath` for command `encrypt_file`: invalid type: integer `1`, "
       "expected a string"},
      {"decrypt_file",
       {{"uid", "u1"}, {"targetPath", "@locked.vqst"}},
       "invalid args `decryptedFilePath` for command `decrypt_file`: missing field"},
      {"generate_key_address",
       {{"uid", "u1"}, {"keyId", 7}},
       "invalid args `keyId` for command `generate_key_address`: invalid type: integer `7`, "
       "expected a string"},
      {"init_key",
       {{"uid", "u1"}, {"email", 5}},
       "invalid args `ownerName` for command `init_key`: missing field"},
      {"init_key",
       {{"uid", "u1"}, {"ownerName", "A"}, {"email", 5}},
       "invalid args `email` for command `init_key`: invalid type: integer `5`, expected a string"},
      {"init_key",
       {{"uid", "u1"}, {"ownerName", "A"}, {"email", false}},
       "invalid args `email` for command `init_key`: invalid type: boolean `false`, expected a "
       "string"},
      {"update_owner",
       {{"oldUid", "u1"}, {"newUid", nullptr}},
       "invalid args `newUid` for command `update_owner`: invalid type: null, expected a string"},
      {"import_key_map",
       {{"uid", "u1"}},
       "invalid args `targetPath` for command `import_key_map`: missing field"},
      {"show_in_file_manager",
       {{"targetPath", false}},
       "invalid args `targetPath` for command `show_in_file_manager`: invalid type: boolean "
       "`false`, expected a string"},

      // A key is read by the key reader, whose text follows the command's words.
      {"update_key", {{"uid", "u1"}}, "invalid args `key` for command `update_key`: missing field"},
      {"update_key",
       {{"uid", "u1"}, {"key", 5}},
       "invalid args `key` for command `update_key`: " + key_reader_text(5)},
      {"update_key",
       {{"uid", "u1"}, {"key", nullptr}},
       "invalid args `key` for command `update_key`: " + key_reader_text(nullptr)},
      {"update_key",
       {{"uid", "u1"}, {"key", json::object()}},
       "invalid args `key` for command `update_key`: " + key_reader_text(json::object())},
      {"update_key",
       {{"uid", "u1"}, {"key", json::array({"1", "k", "o"})}},
       "invalid args `key` for command `update_key`: " +
           key_reader_text(json::array({"1", "k", "o"}))},
      {"update_key",
       {{"key", json::object()}},
       "invalid args `uid` for command `update_key`: missing field"},
  };
}

TEST(CommandRejectionTest, AnArgumentThatCannotBeTakenRejectsTheCallBeforeItRuns) {
  for (const Rejection& c : rejections()) {
    SCOPED_TRACE(::testing::Message() << c.command << ' ' << c.args.dump());
    Sandbox sandbox;
    const std::string store_before = read_text(sandbox.key_list());
    const auto reply = sandbox.call(c.command, c.args);
    ASSERT_TRUE(reply.has_value());
    ASSERT_FALSE(*reply);
    EXPECT_EQ(reply->error(), c.expected);
    EXPECT_TRUE(sandbox.window.events.empty());
    EXPECT_EQ(read_text(sandbox.key_list()), store_before);
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("out")));
  }
}

TEST(CommandRejectionTest, KeyReaderTextsAreTheReadersOwn) {
  // Pins the texts above to real reader failures rather than to empty strings.
  EXPECT_EQ(key_reader_text(5), "invalid type: integer `5`, expected struct Key");
  EXPECT_EQ(key_reader_text(json::object()), "missing field `id`");
}

TEST(CommandRejectionTest, OnlyTheExactNamesAreHandled) {
  Sandbox sandbox;
  for (const char* name :
       {"", "Get_key_map", "GET_KEY_MAP", "get_key_map ", " get_key_map", "getKeyMap",
        "get-key-map", "get_key_maps", "Is_from_microsoft_store", "plugin:event|listen"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(sandbox.call(name, {{"uid", "u1"}}).has_value());
  }
  EXPECT_TRUE(sandbox.window.events.empty());
}

}  // namespace
}  // namespace vq
