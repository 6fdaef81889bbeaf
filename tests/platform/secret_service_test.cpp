// Needs a session bus with an unlocked keyring; run_secret_service_test.sh provides both and
// sets VQ_SECRET_SERVICE_TEST. The ordinary test run leaves these tests out.

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>

#include "platform/secret_service_master_key.hpp"
#include "platform/user_data_protection.hpp"
#include "support/temp_dir.hpp"
#include "util/base64.hpp"

namespace vq {
namespace {

SecretSchema schema_for(const std::string& app_id) {
  SecretSchema schema{};
  schema.name = app_id.c_str();
  schema.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}

const std::string kPem = "-----BEGIN PRIVATE KEY-----\nsecret service\n-----END PRIVATE KEY-----\n";

class SecretService : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VQ_SECRET_SERVICE_TEST") == nullptr) {
      GTEST_SKIP() << "no private keyring; run through run_secret_service_test.sh";
    }
  }

  UserDataProtection make(const std::string& app_id) const {
    return UserDataProtection(app_id, {.key_file = key_file_});
  }

  testing::TempDir dir_;
  std::filesystem::path key_file_ = dir_ / "master.key";
};

TEST_F(SecretService, KeepsTheMasterKeyInTheKeyring) {
  auto first = make("dev.velquist.keyring-test");
  auto blob = first.protect(kPem);
  ASSERT_TRUE(blob) << blob.error();
  EXPECT_EQ(blob->front(), 0x01);
  EXPECT_EQ(blob->size(), 1 + 12 + kPem.size() + 16);
  auto plain = first.unprotect(*blob);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, kPem);

  // A new instance stands in for the next start of the program: the key comes from the keyring.
  auto second = make("dev.velquist.keyring-test");
  plain = second.unprotect(*blob);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, kPem);
  // ... and it seals with that same key rather than storing a new one.
  auto again = second.protect(kPem);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->front(), 0x01);
  EXPECT_TRUE(first.unprotect(*again));

  EXPECT_FALSE(std::filesystem::exists(key_file_));
}

TEST_F(SecretService, GivesEachApplicationItsOwnKey) {
  auto blob = make("dev.velquist.first-app").protect(kPem);
  ASSERT_TRUE(blob) << blob.error();
  auto other = make("dev.velquist.second-app");
  EXPECT_FALSE(other.unprotect(*blob));  // holds no key yet
  ASSERT_TRUE(other.protect(kPem));
  EXPECT_FALSE(other.unprotect(*blob));  // holds a key of its own
}

TEST_F(SecretService, ReadsValuesOfTheKeyFileBackendToo) {
  auto from_file =
      UserDataProtection("dev.velquist.mixed", {.key_file = key_file_, .try_secret_service = false})
          .protect(kPem);
  ASSERT_TRUE(from_file) << from_file.error();
  auto protection = make("dev.velquist.mixed");
  auto plain = protection.unprotect(*from_file);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, kPem);
  auto from_keyring = protection.protect(kPem);
  ASSERT_TRUE(from_keyring);
  EXPECT_EQ(from_keyring->front(), 0x01);
}

// The keyring item outlives the program: its schema, attribute and Base64 form must stay as they
// are, or keys stored by earlier versions would no longer be found.
TEST_F(SecretService, StoresTheKeyAsBase64UnderTheApplicationIdentifier) {
  const std::string app_id = "dev.velquist.item-format";
  ASSERT_TRUE(make(app_id).protect(kPem));
  const SecretSchema schema = schema_for(app_id);
  gchar* stored = secret_password_lookup_sync(&schema, nullptr, nullptr, "application",
                                              app_id.c_str(), nullptr);
  ASSERT_NE(stored, nullptr);
  auto decoded = base64_decode(stored);
  secret_password_free(stored);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->size(), 32u);
}

TEST_F(SecretService, FallsBackToTheKeyFileWhenTheStoredKeyIsDamaged) {
  const std::string app_id = "dev.velquist.damaged";
  const SecretSchema schema = schema_for(app_id);
  ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "damaged", "not a key",
                                         nullptr, nullptr, "application", app_id.c_str(), nullptr));
  EXPECT_FALSE(lookup_secret_service_master_key(app_id));
  auto blob = make(app_id).protect(kPem);
  ASSERT_TRUE(blob) << blob.error();
  EXPECT_EQ(blob->front(), 0x02);
}

}  // namespace
}  // namespace vq
