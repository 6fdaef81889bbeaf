#include "gateway/key_gateway.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>

#include "key/key_json.hpp"
#include "support/child_process.hpp"
#include "support/fake_protection.hpp"
#include "support/file_privileges.hpp"
#include "support/files.hpp"
#include "support/planted_files.hpp"
#include "support/sample_keys.hpp"
#include "support/temp_dir.hpp"

namespace vq {
namespace {

using testing::FakeProtection;
using testing::read_text;
using testing::sample_key;
using testing::TempDir;
using testing::write_text;

class KeyGatewayTest : public ::testing::Test {
 protected:
  std::filesystem::path key_list() const { return dir_ / "vqst" / "keylist.json"; }

  KeyGateway load() {
    auto gateway = KeyGateway::load(key_list(), protection_);
    EXPECT_TRUE(gateway) << gateway.error();
    return std::move(*gateway);
  }

  // The store as a fresh load of the file sees it.
  KeyMaps reloaded() {
    auto gateway = KeyGateway::load(key_list(), protection_);
    EXPECT_TRUE(gateway) << gateway.error();
    KeyMaps maps;
    auto text = read_text(key_list());
    auto parsed = read_key_maps_from_slice(text);
    EXPECT_TRUE(parsed);
    for (const auto& [uid, ignored] : *parsed) {
      maps[uid] = *gateway->get_key_map(uid);
    }
    return maps;
  }

  TempDir dir_;
  std::shared_ptr<FakeProtection> protection_ = std::make_shared<FakeProtection>();
};

TEST_F(KeyGatewayTest, StartsEmptyWithoutFileAndWritesNothingUntilTheFirstChange) {
  auto gateway = load();
  EXPECT_EQ(gateway.get_key_map("u1").error(), "failed to get key_map");
  EXPECT_FALSE(std::filesystem::exists(key_list().parent_path()));

  ASSERT_TRUE(gateway.add_key("u1", sample_key("1")));
  EXPECT_EQ(reloaded(), (KeyMaps{{"u1", {{"1", sample_key("1")}}}}));
}

TEST_F(KeyGatewayTest, ReadsAndLookupFailures) {
  auto gateway = load();
  ASSERT_TRUE(gateway.add_key("u1", sample_key("1")));

  EXPECT_EQ(gateway.get_key("u1", "1").value(), sample_key("1"));
  EXPECT_EQ(gateway.get_key("u2", "1").error(), "failed to get key_map");
  EXPECT_EQ(gateway.get_key("u1", "2").error(), "failed to get key");
  EXPECT_EQ(gateway.update_key("u2", sample_key("1")).error(), "failed to get ref of key_map");
  EXPECT_EQ(gateway.update_owner("u2", "u3").error(), "failed to get old key map");
  EXPECT_EQ(reloaded(), (KeyMaps{{"u1", {{"1", sample_key("1")}}}}));
}

TEST_F(KeyGatewayTest, CopiesShareOneStoreAndResultsAreSnapshots) {
  auto gateway = load();
  KeyGateway copy = gateway;
  ASSERT_TRUE(copy.add_key("u1", sample_key("1")));
  const auto snapshot = gateway.get_key_map("u1");
  ASSERT_TRUE(gateway.add_key("u1", sample_key("2")));
  EXPECT_EQ(snapshot->size(), 1u);
  EXPECT_EQ(copy.get_key_map("u1")->size(), 2u);
}

TEST_F(KeyGatewayTest, UpdateKeyFilesTheKeyUnderItsOwnId) {
  auto gateway = load();
  ASSERT_TRUE(gateway.import_key_map("u1", {{"alias", sample_key("1")}}));
  auto renamed = sample_key("1", "new owner");
  ASSERT_TRUE(gateway.update_key("u1", renamed));
  ASSERT_TRUE(gateway.update_key("u1", sample_key("2")));

  EXPECT_EQ(
      reloaded(),
      (KeyMaps{{"u1", {{"alias", sample_key("1")}, {"1", renamed}, {"2", sample_key("2")}}}}));
  EXPECT_EQ(gateway.get_key("u1", "alias").value(), sample_key("1"));
}

TEST_F(KeyGatewayTest, AChangedPrivateKeyIsStoredAnew) {
  auto gateway = load();
  ASSERT_TRUE(gateway.add_key("u1", sample_key("1")));
  Key changed = sample_key("1");
  changed.private_key = sample_key("other").private_key;
  ASSERT_TRUE(gateway.update_key("u1", changed));
  EXPECT_EQ(reloaded().at("u1").at("1"), changed);

  // The same text under a new name is protected for that name too.
  ASSERT_TRUE(gateway.import_key_map("u2", {{"copy", changed}}));
  EXPECT_EQ(reloaded().at("u2").at("copy"), changed);
}

TEST_F(KeyGatewayTest, ImportMergesUnderTheGivenNames) {
  auto gateway = load();
  ASSERT_TRUE(gateway.import_key_map("new", {}));
  EXPECT_EQ(gateway.get_key_map("new").value(), KeyMap{});

  ASSERT_TRUE(gateway.add_key("u1", sample_key("1")));
  ASSERT_TRUE(gateway.add_key("u1", sample_key("2")));
  ASSERT_TRUE(gateway.import_key_map("u1", {{"2", sample_key("9")}, {"3", sample_key("3")}}));
  EXPECT_EQ(gateway.get_key_map("u1").value(),
            (KeyMap{{"1", sample_key("1")}, {"2", sample_key("9")}, {"3", sample_key("3")}}));
  EXPECT_EQ(reloaded().at("u1"), gateway.get_key_map("u1").value());
}

TEST_F(KeyGatewayTest, UpdateOwnerMovesTheMapAndTheOldKeysWin) {
  auto gateway = load();
  ASSERT_TRUE(gateway.add_key("old", sample_key("1", "old")));
  ASSERT_TRUE(gateway.add_key("old", sample_key("2", "old")));
  ASSERT_TRUE(gateway.add_key("new", sample_key("2", "new")));
  ASSERT_TRUE(gateway.add_key("new", sample_key("3", "new")));

  ASSERT_TRUE(gateway.update_owner("old", "new"));
  const KeyMap merged{
      {"1", sample_key("1", "old")}, {"2", sample_key("2", "old")}, {"3", sample_key("3", "new")}};
  EXPECT_EQ(gateway.get_key_map("old").error(), "failed to get key_map");
  EXPECT_EQ(gateway.get_key_map("new").value(), merged);
  EXPECT_EQ(reloaded(), (KeyMaps{{"new", merged}}));

  ASSERT_TRUE(gateway.update_owner("new", "new"));
  EXPECT_EQ(reloaded(), (KeyMaps{{"new", merged}}));
}

TEST_F(KeyGatewayTest, SavedFileIsPrivateAndHoldsNoPlainKey) {
  auto gateway = load();
  ASSERT_TRUE(gateway.add_key("u1", sample_key("1")));
  const auto text = read_text(key_list());
  EXPECT_EQ(text.find("PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);

  struct stat file {
  }, folder{};
  ASSERT_EQ(::stat(key_list().c_str(), &file), 0);
  ASSERT_EQ(::stat(key_list().parent_path().c_str(), &folder), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  // Nothing but the key list file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(key_list().parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(KeyGatewayTest, PlainPemValuesLoadAndAreProtectedAtTheNextSave) {
  std::filesystem::create_directories(key_list().parent_path());
  write_text(
      key_list(), "{\"u1\":{\"1\":" + [] {
        std::string out;
        write_key_json(out, sample_key("1"));
        return out;
      }() + "}}");
  const auto before = read_text(key_list());

  auto gateway = load();
  EXPECT_EQ(read_text(key_list()), before) << "loading must not change the file";
  EXPECT_EQ(gateway.get_key("u1", "1").value(), sample_key("1"));

  ASSERT_TRUE(gateway.add_key("u1", sample_key("2")));
  EXPECT_EQ(read_text(key_list()).find("PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(reloaded().at("u1").at("1"), sample_key("1"));
}

struct LoadCase {
  const char* name;
  std::function<void(const std::filesystem::path&)> prepare;
  const char* error;  // nullptr: loads as an empty store
};

class KeyGatewayLoadTest : public KeyGatewayTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(KeyGatewayLoadTest, LoadsOrFailsWithItsText) {
  std::filesystem::create_directories(key_list().parent_path());
  GetParam().prepare(key_list());
  auto gateway = KeyGateway::load(key_list(), protection_);
  if (GetParam().error == nullptr) {
    ASSERT_TRUE(gateway) << gateway.error();
    EXPECT_EQ(gateway->get_key_map("u1").error(), "failed to get key_map");
  } else {
    ASSERT_FALSE(gateway);
    EXPECT_EQ(gateway.error(), GetParam().error);
  }
}

const char* const kRead = "カギファイルの読み込みに失敗しました";
const char* const kParse = "カギファイルのパースに失敗しました";

std::function<void(const std::filesystem::path&)> text(std::string content) {
  return [content](const std::filesystem::path& path) { write_text(path, content); };
}

std::string key_map_with_private_key(const std::string& value) {
  return R"({"u1":{"1":{"id":"1","privateKey":")" + value +
         R"(","ownerName":"o","email":null,"keyName":"o","expiresAt":null}}})";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyGatewayLoadTest,
    ::testing::Values(
        LoadCase{"empty_object", text("{}"), nullptr},
        LoadCase{"whitespace_around", text(" \n{}\r\n\t"), nullptr},
        LoadCase{
            "missing_folder",
            [](const std::filesystem::path& path) { std::filesystem::remove(path.parent_path()); },
            nullptr},
        LoadCase{"empty_file", text(""), kParse}, LoadCase{"only_whitespace", text("  \n"), kParse},
        LoadCase{"not_key_maps", text("[]"), kParse},
        LoadCase{"trailing_text", text("{}x"), kParse},
        LoadCase{"not_base64", text(key_map_with_private_key("%%%")), kParse},
        LoadCase{"not_unprotectable", text(key_map_with_private_key("AAAA")), kParse},
        // Base64 of the fake marker followed by flipped bytes that are not UTF-8 once unflipped.
        LoadCase{"not_utf8", text(key_map_with_private_key("fgA=")), kParse},
        LoadCase{"a_folder_in_its_place",
                 [](const std::filesystem::path& path) { std::filesystem::create_directory(path); },
                 kRead}),
    [](const auto& info) { return info.param.name; });

// The key list is read before the window opens: a pipe or a device in its place must stop the
// start with the read failure at once, not hang it or fill the memory. One that appears later is
// left alone by the save.
TEST_F(KeyGatewayTest, OnlyARegularKeyListIsReadOrReplaced) {
  std::filesystem::create_directories(key_list().parent_path());
  const auto plant_pipe = [](const std::filesystem::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  };
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> plant;
  } cases[] = {
      {"a pipe", plant_pipe},
      {"a link to a device",
       [](const std::filesystem::path& path) {
         std::filesystem::create_symlink("/dev/zero", path);
       }},
      {"a link to an empty device",
       [](const std::filesystem::path& path) {
         std::filesystem::create_symlink("/dev/null", path);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(key_list());
    c.plant(key_list());
    const auto report = testing::run_in_child_within(10, [&] {
      auto gateway = KeyGateway::load(key_list(), protection_);
      return gateway ? std::string("loaded") : gateway.error();
    });
    EXPECT_EQ(report, kRead);
  }

  std::filesystem::remove(key_list());
  auto gateway = load();
  plant_pipe(key_list());
  const auto report = testing::run_in_child_within(10, [&] {
    auto saved = gateway.add_key("u1", sample_key("1"));
    return saved ? std::string("saved") : saved.error();
  });
  EXPECT_EQ(report, "File exists (os error 17)");
  EXPECT_TRUE(std::filesystem::is_fifo(key_list()));
}

// A key list that its owner made read-only still holds the store: it loads, and the next change
// replaces it, which its folder allows.
TEST_F(KeyGatewayTest, AReadOnlyKeyListLoadsAndIsReplacedByTheNextChange) {
  ASSERT_TRUE(load().add_key("u1", sample_key("1")));
  ASSERT_EQ(::chmod(key_list().c_str(), 0400), 0);
  const auto report = testing::run_in_child([&] {
    if (!testing::drop_file_privileges()) {
      return std::string("the file access of root stayed");
    }
    auto gateway = KeyGateway::load(key_list(), protection_);
    if (!gateway) {
      return gateway.error();
    }
    auto saved = gateway->add_key("u1", sample_key("2"));
    return gateway->get_key("u1", "1").has_value() && saved ? std::string("loaded and saved")
                                                            : std::string("not saved");
  });
  EXPECT_EQ(report, "loaded and saved");
  EXPECT_EQ(reloaded(), (KeyMaps{{"u1", {{"1", sample_key("1")}, {"2", sample_key("2")}}}}));
}

// The ordinary user who loads the key list in the case below; no account needs to have this id.
constexpr uid_t kUser = 4242;

enum class Owner { user, another_user, root };

uid_t uid_of(Owner owner) {
  switch (owner) {
    case Owner::user:
      return kUser;
    case Owner::another_user:
      return testing::kAnotherUser;
    case Owner::root:
      return 0;
  }
  return 0;
}

struct KeyListPlace {
  const char* name;
  Owner folder_owner;
  mode_t folder_mode;
  std::optional<Owner> file_owner;  // nullopt: no key list in the folder
  mode_t file_mode;
  // nullptr: it loads. Else the lines after the read failure, with {folder} and {file} for the
  // paths.
  const char* refusal;
};

std::string with_paths(std::string text, const std::filesystem::path& file) {
  for (const auto& [name, path] : {std::pair{std::string("{folder}"), file.parent_path()},
                                   std::pair{std::string("{file}"), file}}) {
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
      text.replace(at, name.size(), path.string());
    }
  }
  return text;
}

// Whoever owns the key list or its folder, or may write to either, could put keys of their own in
// the user's store and have their public key handed out as the user's. Root may own the folder.
TEST_F(KeyGatewayTest, AKeyListOrFolderThatOthersMayChangeIsRefused) {
  if (!testing::can_plant_another_users_files()) {
    GTEST_SKIP() << "only root can give a file to another user";
  }
  const KeyListPlace cases[] = {
      {"as the program makes them", Owner::user, 0700, Owner::user, 0600, nullptr},
      {"the user's read-only key list", Owner::user, 0700, Owner::user, 0400, nullptr},
      {"readable by everyone", Owner::user, 0755, Owner::user, 0644, nullptr},
      {"root's folder", Owner::root, 0755, Owner::user, 0600, nullptr},
      {"another user's world-writable folder and key list", Owner::another_user, 0777,
       Owner::another_user, 0644,
       "refused the key list's folder {folder}: it belongs to another user (uid 65534), who could "
       "put keys of their own in it\n"
       "move it away, or give it to yourself as root: chown 4242 {folder}"},
      {"another user's key list", Owner::user, 0700, Owner::another_user, 0644,
       "refused the key list {file}: it belongs to another user (uid 65534), who could put keys "
       "of their own in it\n"
       "move it away, or give it to yourself as root: chown 4242 {file}"},
      {"root's key list", Owner::user, 0700, Owner::root, 0644,
       "refused the key list {file}: it belongs to another user (uid 0), who could put keys of "
       "their own in it\n"
       "move it away, or give it to yourself as root: chown 4242 {file}"},
      {"another user's folder", Owner::another_user, 0755, Owner::user, 0600,
       "refused the key list's folder {folder}: it belongs to another user (uid 65534), who could "
       "put keys of their own in it\n"
       "move it away, or give it to yourself as root: chown 4242 {folder}"},
      {"another user's folder without a key list", Owner::another_user, 0777, std::nullopt, 0,
       "refused the key list's folder {folder}: it belongs to another user (uid 65534), who could "
       "put keys of their own in it\n"
       "move it away, or give it to yourself as root: chown 4242 {folder}"},
      {"a group-writable key list", Owner::user, 0700, Owner::user, 0620,
       "refused the key list {file}: its group (gid 4242) may write to it (mode 0620) and so put "
       "keys of their own in it\n"
       "make it yours alone: chmod 600 {file}"},
      {"a world-writable key list", Owner::user, 0700, Owner::user, 0606,
       "refused the key list {file}: every user may write to it (mode 0606) and so put keys of "
       "their own in it\n"
       "make it yours alone: chmod 600 {file}"},
      {"a group-writable folder", Owner::user, 0770, Owner::user, 0600,
       "refused the key list's folder {folder}: its group (gid 4242) may write to it (mode 0770) "
       "and so put keys of their own in it\n"
       "make it yours alone: chmod 700 {folder}"},
      // What mkdir makes under the umask 002 of distributions with a group for each user.
      {"a folder made under the umask 002", Owner::user, 0775, Owner::user, 0600,
       "refused the key list's folder {folder}: its group (gid 4242) may write to it (mode 0775) "
       "and so put keys of their own in it\n"
       "make it yours alone: chmod 700 {folder}"},
      {"a world-writable folder", Owner::user, 0777, Owner::user, 0600,
       "refused the key list's folder {folder}: every user may write to it (mode 0777) and so put "
       "keys of their own in it\n"
       "make it yours alone: chmod 700 {folder}"},
      {"a world-writable folder with the sticky bit", Owner::user, 01777, Owner::user, 0600,
       "refused the key list's folder {folder}: every user may write to it (mode 1777) and so put "
       "keys of their own in it\n"
       "make it yours alone: chmod 700 {folder}"},
  };
  ASSERT_TRUE(load().add_key("u1", sample_key("1")));
  const std::string saved = read_text(key_list());
  const auto folder = key_list().parent_path();
  ASSERT_EQ(::chown(dir_.path().c_str(), kUser, kUser), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(key_list());
    if (c.file_owner) {
      write_text(key_list(), saved);
      const uid_t owner = uid_of(*c.file_owner);
      ASSERT_EQ(::chown(key_list().c_str(), owner, owner), 0);
      ASSERT_EQ(::chmod(key_list().c_str(), c.file_mode), 0);
    }
    const uid_t owner = uid_of(c.folder_owner);
    ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    const auto report = testing::run_in_child([&] {
      // Giving up root's user id takes its capabilities with it.
      if (::setgroups(0, nullptr) != 0 || ::setegid(kUser) != 0 || ::seteuid(kUser) != 0) {
        return std::string("still root");
      }
      auto gateway = KeyGateway::load(key_list(), protection_);
      if (!gateway) {
        return gateway.error();
      }
      return std::string(gateway->get_key("u1", "1") ? "loaded the key" : "loaded no key");
    });
    EXPECT_EQ(report, c.refusal == nullptr
                          ? std::string("loaded the key")
                          : std::string(kRead) + "\n" + with_paths(c.refusal, key_list()));
  }
}

// The fix names the path as one shell word, so it can be pasted as it is.
TEST_F(KeyGatewayTest, TheFixForARefusedFolderQuotesItsPathForTheShell) {
  const auto folder = dir_ / "it's mine";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  const auto gateway = KeyGateway::load(folder / "keylist.json", protection_);
  ASSERT_FALSE(gateway);
  EXPECT_EQ(gateway.error(), std::string(kRead) + "\nrefused the key list's folder " +
                                 folder.string() +
                                 ": every user may write to it (mode 0777) and so put keys of "
                                 "their own in it\nmake it yours alone: chmod 700 '" +
                                 dir_.path().string() + "/it'\\''s mine'");
}

TEST_F(KeyGatewayTest, SaveFailuresKeepTheChangeForTheNextSave) {
  // A file where the folder should be: the folder cannot be created.
  write_text(dir_ / "vqst", "in the way");
  auto gateway = load();
  EXPECT_EQ(gateway.add_key("u1", sample_key("1")).error(), "failed to create dir");
  EXPECT_EQ(gateway.get_key_map("u1").value().size(), 1u);

  std::filesystem::remove(dir_ / "vqst");
  ASSERT_TRUE(gateway.add_key("u1", sample_key("2")));
  EXPECT_EQ(reloaded().at("u1").size(), 2u);
}

TEST_F(KeyGatewayTest, FailedProtectionWritesNothing) {
  auto gateway = load();
  ASSERT_TRUE(gateway.add_key("u1", sample_key("1")));
  const auto before = read_text(key_list());
  protection_->fail = true;
  EXPECT_EQ(gateway.add_key("u1", sample_key("2")).error(), "failed to cast key_maps to string");
  EXPECT_EQ(read_text(key_list()), before);
  protection_->fail = false;
  ASSERT_TRUE(gateway.update_owner("u1", "u1"));
  EXPECT_EQ(reloaded().at("u1").size(), 2u);
}

TEST(KeyGatewayPathTest, APathWithoutFolderCannotBeSaved) {
  auto gateway = KeyGateway::load("keylist.json", std::make_shared<FakeProtection>());
  ASSERT_TRUE(gateway);
  EXPECT_EQ(gateway->add_key("u1", sample_key("1")).error(), "failed to get config_dir");
}

TEST_F(KeyGatewayTest, AFaultWhileLockedPoisonsTheStoreForGood) {
  auto gateway = load();
  ASSERT_TRUE(gateway.add_key("u1", sample_key("1")));
  const auto before = read_text(key_list());

  protection_->throw_on_protect = true;
  EXPECT_THROW((void)gateway.add_key("u1", sample_key("2")), std::runtime_error);
  protection_->throw_on_protect = false;

  KeyGateway copy = gateway;
  EXPECT_EQ(copy.get_key_map("u1").error(), "failed to lock key_maps");
  EXPECT_EQ(gateway.get_key("u1", "1").error(), "failed to lock key_maps");
  EXPECT_EQ(gateway.add_key("u1", sample_key("3")).error(), "failed to lock key_maps");
  EXPECT_EQ(gateway.update_key("u1", sample_key("1")).error(), "failed to lock key_maps");
  EXPECT_EQ(gateway.import_key_map("u1", {}).error(), "failed to lock key_maps");
  EXPECT_EQ(gateway.update_owner("u1", "u2").error(), "failed to lock key_maps");
  EXPECT_EQ(read_text(key_list()), before);
}

}  // namespace
}  // namespace vq
