#include "container/di_container.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "adapters/key_adapters.hpp"
#include "support/fake_protection.hpp"
#include "support/files.hpp"
#include "support/sample_keys.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vq {
namespace {

using testing::FakeProtection;
using testing::read_text;
using testing::sample_key;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;

TEST(DiContainerTest, WithoutAConfigurationFolderStartUpFails) {
  const ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  const ScopedEnv home("HOME", std::nullopt);
  const auto container = DiContainer::create(std::make_shared<FakeProtection>());
  ASSERT_FALSE(container);
  EXPECT_EQ(container.error(),
            "failed to find the configuration folder: neither XDG_CONFIG_HOME nor HOME is set");
}

TEST(DiContainerTest, LoadsTheKeyListFromTheConfigurationFolder) {
  TempDir dir;
  const ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
  auto protection = std::make_shared<FakeProtection>();
  {
    auto first = DiContainer::create(protection);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->update_key_use_case.key_gateway.add_key("u1", sample_key("1")));
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "vqst" / "keylist.json"));
  auto second = DiContainer::create(protection);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->get_key_map_use_case.key_gateway.get_key("u1", "1").value(), sample_key("1"));
}

TEST(DiContainerTest, AKeyListThatCannotBeLoadedStopsStartUpWithTheGatewaysTextAndStaysAsItWas) {
  TempDir dir;
  const auto path = dir / "keylist.json";
  write_text(path, "{not json");
  const auto container = DiContainer::create_at(path, std::make_shared<FakeProtection>());
  ASSERT_FALSE(container);
  EXPECT_EQ(container.error(), "カギファイルのパースに失敗しました");
  EXPECT_EQ(read_text(path), "{not json");
}

// Every member that touches keys works on the one store: a key made through one member locks
// and unlocks through the others.
TEST(DiContainerTest, AllMembersShareOneKeyStore) {
  TempDir dir;
  auto container = DiContainer::create_at(dir / "keylist.json", std::make_shared<FakeProtection>());
  ASSERT_TRUE(container);
  auto id = container->init_key_use_case.execute({"u1", "Alice", std::nullopt});
  ASSERT_TRUE(id);

  const KeyGateway* gateways[] = {
      &container->generate_key_address_use_case.key_gateway,
      &container->get_key_map_use_case.key_gateway,
      &container->import_key_map_use_case.key_gateway,
      &container->update_key_use_case.key_gateway,
      &container->update_owner_use_case.key_gateway,
  };
  for (const KeyGateway* gateway : gateways) {
    EXPECT_TRUE(gateway->get_key("u1", *id));
  }

  const Key key = container->get_key_map_use_case.key_gateway.get_key("u1", *id).value();
  write_text(dir / "plain", "shared");
  ASSERT_TRUE(container->encrypt_file_use_case.execute(
      {key_address_from_key(key).value(), dir / "plain", dir / "plain.vqst"}));
  ASSERT_TRUE(container->decrypt_file_use_case.execute({"u1", dir / "plain.vqst", dir / "out"}));
  EXPECT_EQ(read_text(dir / "out"), "shared");
}

// Once the window has gone the program stops its work on files: every lock and unlock fails and
// writes nothing, and the key store is left alone.
TEST(DiContainerTest, AStopRequestEndsLockingAndUnlocking) {
  TempDir dir;
  auto container = DiContainer::create_at(dir / "keylist.json", std::make_shared<FakeProtection>());
  ASSERT_TRUE(container);
  const auto id = container->init_key_use_case.execute({"u1", "Alice", std::nullopt});
  ASSERT_TRUE(id);
  const Key key = container->get_key_map_use_case.key_gateway.get_key("u1", *id).value();
  const KeyAddress address = key_address_from_key(key).value();
  write_text(dir / "plain", "content");
  ASSERT_TRUE(container->encrypt_file_use_case.execute({address, dir / "plain", dir / "locked"}));

  container->request_stop();
  EXPECT_EQ(
      container->encrypt_file_use_case.execute({address, dir / "plain", dir / "again"}).error(),
      "ファイルの施錠に失敗しました。");
  EXPECT_EQ(container->decrypt_file_use_case.execute({"u1", dir / "locked", dir / "out"}).error(),
            "failed to unlock item.");
  EXPECT_FALSE(std::filesystem::exists(dir / "again"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  EXPECT_TRUE(container->get_key_map_use_case.key_gateway.get_key("u1", *id));
}

}  // namespace
}  // namespace vq
