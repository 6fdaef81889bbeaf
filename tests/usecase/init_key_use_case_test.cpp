#include "usecase/init_key_use_case.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "adapters/key_adapters.hpp"
#include "support/fake_protection.hpp"
#include "support/temp_dir.hpp"

namespace vq {
namespace {

using testing::FakeProtection;
using testing::TempDir;

class InitKeyUseCaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = KeyGateway::load(dir_ / "keylist.json", protection_);
    ASSERT_TRUE(loaded);
    gateway_.emplace(std::move(*loaded));
  }

  TempDir dir_;
  std::shared_ptr<FakeProtection> protection_ = std::make_shared<FakeProtection>();
  std::optional<KeyGateway> gateway_;
};

TEST_F(InitKeyUseCaseTest, StoresANewKeyUnderTheUserAndAnswersItsId) {
  InitKeyUseCase use_case(*gateway_);
  const struct {
    std::string uid;
    std::string owner;
    std::optional<std::string> email;
  } cases[] = {{"u1", "Alice", "alice@example.com"}, {"", "", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE("uid \"" + c.uid + "\"");
    auto id = use_case.execute({c.uid, c.owner, c.email});
    ASSERT_TRUE(id) << id.error();
    const Key stored = gateway_->get_key(c.uid, *id).value();
    EXPECT_EQ(stored.id, *id);
    EXPECT_EQ(stored.owner_name, c.owner);
    EXPECT_EQ(stored.key_name, c.owner);
    EXPECT_EQ(stored.email, c.email);
    EXPECT_EQ(stored.expires_at, std::nullopt);
    // A working key pair whose id belongs to its public key.
    const auto address = key_address_from_key(stored);
    ASSERT_TRUE(address);
    EXPECT_EQ(crypto::key_id(address->public_key), *id);
  }
  // A second key joins the first.
  ASSERT_TRUE(use_case.execute({"u1", "Alice", std::nullopt}));
  EXPECT_EQ(gateway_->get_key_map("u1")->size(), 2u);
}

TEST_F(InitKeyUseCaseTest, AKeyThatCannotBeSavedIsReportedInTheUsersWords) {
  protection_->fail = true;
  InitKeyUseCase use_case(*gateway_);
  EXPECT_EQ(use_case.execute({"u1", "Alice", std::nullopt}).error(),
            "カギデータの初期化に失敗しました。");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "keylist.json"));
}

}  // namespace
}  // namespace vq
