// Every command's answer on success and every failure text, with the events that go with them.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "adapters/key_adapters.hpp"
#include "key/key_json.hpp"
#include "sandbox.hpp"
#include "support/child_process.hpp"
#include "support/files.hpp"

namespace vq {
namespace {

using nlohmann::json;
using testing::alice;
using testing::bob;
using testing::broken_key;
using testing::public_key_of;
using testing::read_text;
using testing::Sandbox;

struct ReplyCase {
  const char* name;
  const char* command;
  json args;
  bool succeeds;
  std::string expected;  // the success value as JSON text, or the failure text
  std::size_t events = 0;
  std::function<void(Sandbox&)> then = {};
};

std::string unlocked_with(const Key& key, const std::string& locked) {
  crypto::Bytes bytes(locked.begin(), locked.end());
  auto plain = decrypt_with_key(bytes, key);
  return plain ? std::string(plain->begin(), plain->end()) : "(does not open)";
}

std::vector<ReplyCase> reply_cases() {
  const std::string alice_public = public_key_of(alice());
  Key renamed = alice();
  renamed.owner_name = "Alice Renamed";
  std::string renamed_json;
  write_key_json(renamed_json, renamed);
  const std::string null = "null";

  return {
      {"lock",
       "encrypt_file",
       {{"publicKeyString", alice_public},
        {"targetPath", "@plain.txt"},
        {"encryptedFilePath", "@out.vqst"}},
       true,
       null,
       0,
       [](Sandbox& s) {
         EXPECT_EQ(unlocked_with(alice(), read_text(s.path("out.vqst"))), "plain content");
       }},
      {"lock a missing file with no key",
       "encrypt_file",
       {{"publicKeyString", "no key"},
        {"targetPath", "@missing.txt"},
        {"encryptedFilePath", "@out.vqst"}},
       false,
       "ファイルが見つかりませんでした。"},
      {"lock with no key",
       "encrypt_file",
       {{"publicKeyString", "no key"},
        {"targetPath", "@plain.txt"},
        {"encryptedFilePath", "@out.vqst"}},
       false,
       "ファイルの施錠に失敗しました。"},
      {"lock into a missing folder",
       "encrypt_file",
       {{"publicKeyString", alice_public},
        {"targetPath", "@plain.txt"},
        {"encryptedFilePath", "@missing/out.vqst"}},
       false,
       "施錠済みファイルの保存に失敗しました。"},

      {"unlock",
       "decrypt_file",
       {{"uid", "u1"}, {"targetPath", "@locked.vqst"}, {"decryptedFilePath", "@out.txt"}},
       true,
       null,
       0,
       [](Sandbox& s) { EXPECT_EQ(read_text(s.path("out.txt")), "plain content"); }},
      {"unlock for an unknown user",
       "decrypt_file",
       {{"uid", "u2"}, {"targetPath", "@locked.vqst"}, {"decryptedFilePath", "@out.txt"}},
       false,
       "カギリストの取得に失敗しました。"},
      {"unlock a missing file",
       "decrypt_file",
       {{"uid", "u1"}, {"targetPath", "@missing.vqst"}, {"decryptedFilePath", "@out.txt"}},
       false,
       "施錠済みファイルが開けませんでした。"},
      {"unlock what is not locked",
       "decrypt_file",
       {{"uid", "u1"}, {"targetPath", "@plain.txt"}, {"decryptedFilePath", "@out.txt"}},
       false,
       "failed to unlock item."},

      {"key map",
       "get_key_map",
       {{"uid", "u1"}},
       true,
       write_key_map_json(KeyMap{{alice().id, alice()}, {broken_key().id, broken_key()}})},
      {"key map of an unknown user",
       "get_key_map",
       {{"uid", "u2"}},
       false,
       "カギデータの取得に失敗しました。"},

      {"update a key",
       "update_key",
       {{"uid", "u1"}, {"key", json::parse(renamed_json)}},
       true,
       null,
       1,
       [](Sandbox& s) {
         EXPECT_EQ(s.gateway().get_key("u1", alice().id)->owner_name, "Alice Renamed");
       }},
      {"update a key of an unknown user",
       "update_key",
       {{"uid", "u2"}, {"key", json::parse(renamed_json)}},
       false,
       "failed to get ref of key_map"},

      {"key address",
       "generate_key_address",
       {{"uid", "u1"}, {"keyId", alice().id}},
       true,
       write_key_address_json(key_address_from_key(alice()).value())},
      {"key address of an unknown key",
       "generate_key_address",
       {{"uid", "u1"}, {"keyId", bob().id}},
       false,
       "カギの取得に失敗しました。"},
      {"key address of an unknown user",
       "generate_key_address",
       {{"uid", "u2"}, {"keyId", alice().id}},
       false,
       "カギの取得に失敗しました。"},
      {"key address of a broken key",
       "generate_key_address",
       {{"uid", "u1"}, {"keyId", "broken"}},
       false,
       "failed to generate"},

      {"move keys to another user",
       "update_owner",
       {{"oldUid", "u1"}, {"newUid", "u2"}},
       true,
       null,
       1,
       [](Sandbox& s) {
         EXPECT_FALSE(s.gateway().get_key_map("u1"));
         EXPECT_EQ(s.gateway().get_key_map("u2")->size(), 2u);
       }},
      {"move keys of an unknown user",
       "update_owner",
       {{"oldUid", "u2"}, {"newUid", "u3"}},
       false,
       "failed to get old key map"},

      {"import",
       "import_key_map",
       {{"uid", "u1"}, {"targetPath", "@recovery.json"}},
       true,
       null,
       1,
       [](Sandbox& s) { EXPECT_EQ(s.gateway().get_key("u1", bob().id).value(), bob()); }},
      {"import with a final line feed",
       "import_key_map",
       {{"uid", "u1"}, {"targetPath", "@recovery-lf.json"}},
       true,
       null,
       1},
      {"import an empty key map for a new user",
       "import_key_map",
       {{"uid", "u2"}, {"targetPath", "@recovery-empty.json"}},
       true,
       null,
       1,
       [](Sandbox& s) {
         EXPECT_EQ(s.call("get_key_map", {{"uid", "u2"}})->value(), "{}");
       }},
      {"import a missing file",
       "import_key_map",
       {{"uid", "u1"}, {"targetPath", "@missing.json"}},
       false,
       "file open failed"},
      {"import a folder",
       "import_key_map",
       {{"uid", "u1"}, {"targetPath", "@folder"}},
       false,
       "file open failed"},
      {"import an array",
       "import_key_map",
       {{"uid", "u1"}, {"targetPath", "@recovery-array.json"}},
       false,
       "load key map failed"},
      {"import with trailing characters",
       "import_key_map",
       {{"uid", "u1"}, {"targetPath", "@recovery-tail.json"}},
       false,
       "load key map failed"},
      {"import a file that is not JSON",
       "import_key_map",
       {{"uid", "u1"}, {"targetPath", "@plain.txt"}},
       false,
       "load key map failed"},

      {"reveal",
       "show_in_file_manager",
       {{"targetPath", "@plain.txt"}},
       true,
       null,
       0,
       [](Sandbox& s) {
         EXPECT_EQ(s.revealer.revealed, std::vector<std::string>{s.path("plain.txt").string()});
       }},
      {"reveal a missing file",
       "show_in_file_manager",
       {{"targetPath", "@missing.txt"}},
       false,
       "No such file or directory (os error 2)"},

      {"store check", "is_from_microsoft_store", json::object(), true, "false"},
  };
}

TEST(CommandReplyTest, EachCommandAnswersWithItsValueOrItsFailureText) {
  for (const ReplyCase& c : reply_cases()) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    const auto reply = sandbox.call(c.command, c.args);
    ASSERT_TRUE(reply.has_value());
    if (c.succeeds) {
      ASSERT_TRUE(*reply) << reply->error();
      // Compared by value: a key map's members come in no fixed order.
      EXPECT_EQ(json::parse(reply->value()), json::parse(c.expected));
    } else {
      ASSERT_FALSE(*reply);
      EXPECT_EQ(reply->error(), c.expected);
    }
    EXPECT_EQ(sandbox.window.events,
              std::vector<testing::SentEvent>(c.events, {"update-key-map", json("")}));
    if (c.then) {
      c.then(sandbox);
    }
  }
}

struct SpecialFileCase {
  const char* name;
  const char* command;
  json args;
  const char* failure;
};

// Commands run while the window waits for them: a pipe or a device as input or output must fail
// at once with the command's own text, never wait for the pipe's other end or read a device
// without end. "@pipe" is a named pipe in the sandbox.
TEST(CommandReplyTest, PipesAndDevicesFailAtOnceWithTheCommandsText) {
  const std::string alice_public = public_key_of(alice());
  const auto lock = [&](const char* from, const char* to) {
    return json{{"publicKeyString", alice_public}, {"targetPath", from}, {"encryptedFilePath", to}};
  };
  const auto unlock = [](const char* from, const char* to) {
    return json{{"uid", "u1"}, {"targetPath", from}, {"decryptedFilePath", to}};
  };
  const auto restore = [](const char* from) { return json{{"uid", "u1"}, {"targetPath", from}}; };
  const SpecialFileCase cases[] = {
      {"lock a pipe", "encrypt_file", lock("@pipe", "@out"), "ファイルが見つかりませんでした。"},
      {"lock a device", "encrypt_file", lock("/dev/zero", "@out"),
       "ファイルが見つかりませんでした。"},
      {"lock into a pipe", "encrypt_file", lock("@plain.txt", "@pipe"),
       "施錠済みファイルの保存に失敗しました。"},
      {"unlock a pipe", "decrypt_file", unlock("@pipe", "@out"),
       "施錠済みファイルが開けませんでした。"},
      {"unlock a device", "decrypt_file", unlock("/dev/zero", "@out"),
       "施錠済みファイルが開けませんでした。"},
      {"unlock into a pipe", "decrypt_file", unlock("@locked.vqst", "@pipe"),
       "failed to unlock item."},
      {"import a pipe", "import_key_map", restore("@pipe"), "file open failed"},
      {"import a device", "import_key_map", restore("/dev/zero"), "file open failed"},
      {"import an empty device", "import_key_map", restore("/dev/null"), "file open failed"},
  };
  for (const SpecialFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    ASSERT_EQ(::mkfifo(sandbox.path("pipe").c_str(), 0600), 0);
    const auto report = testing::run_in_child_within(10, [&] {
      const auto reply = sandbox.call(c.command, c.args);
      std::string outcome = !reply   ? "not handled"
                            : *reply ? "ok " + reply->value()
                                     : reply->error();
      return outcome + " | events: " + std::to_string(sandbox.window.events.size());
    });
    EXPECT_EQ(report, std::string(c.failure) + " | events: 0");
    EXPECT_TRUE(std::filesystem::is_fifo(sandbox.path("pipe")));
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("out")));
  }
}

}  // namespace
}  // namespace vq
