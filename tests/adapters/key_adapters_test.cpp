#include "adapters/key_adapters.hpp"

#include <gtest/gtest.h>

#include "support/test_keys.hpp"

namespace vq {
namespace {

using testing::generated_key;
using testing::to_bytes;

KeyAddress address_of(const Key& key) {
  return key_address_from_key(key).value();
}

TEST(KeyAdaptersTest, ContentLockedForAnAddressOpensWithItsKey) {
  const Key& key = generated_key(0);
  auto locked = encrypt_with_key_address(to_bytes("hello"), address_of(key));
  ASSERT_TRUE(locked);
  EXPECT_EQ(locked->size(), 292u + 5u);

  auto plain = decrypt_with_key(*locked, key);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, to_bytes("hello"));
}

TEST(KeyAdaptersTest, OnlyThePublicKeyOfAnAddressMatters) {
  const Key& key = generated_key(1);
  const auto bare =
      KeyAddress::make("", address_of(key).public_key, "", std::nullopt, "", std::nullopt, "");
  auto locked = encrypt_with_key_address(to_bytes("x"), bare);
  ASSERT_TRUE(locked);
  EXPECT_EQ(decrypt_with_key(*locked, key).value(), to_bytes("x"));

  EXPECT_EQ(encrypt_with_key_address(to_bytes("x"), KeyAddress{}).error(), "failed to generate");
}

TEST(KeyAdaptersTest, VersionOneDataOpensThroughTheSecondAttempt) {
  const Key& key = generated_key(0);
  auto locked = encrypt_with_key_address(to_bytes("legacy content"), address_of(key));
  ASSERT_TRUE(locked);
  // Version 1 is version 2 without the length field and the header.
  crypto::Bytes legacy(locked->begin() + 8, locked->end());
  EXPECT_EQ(decrypt_with_key(legacy, key).value(), to_bytes("legacy content"));
}

TEST(KeyAdaptersTest, FailedUnlockingLeavesTheDataForTheNextKey) {
  auto locked = encrypt_with_key_address(to_bytes("for Bob"), address_of(generated_key(1)));
  ASSERT_TRUE(locked);
  const crypto::Bytes original = *locked;

  EXPECT_EQ(decrypt_with_key(*locked, generated_key(0)).error(), "failed to generate");
  EXPECT_EQ(*locked, original);
  EXPECT_EQ(decrypt_with_key(*locked, generated_key(1)).value(), to_bytes("for Bob"));

  crypto::Bytes tiny = to_bytes("abc");
  EXPECT_EQ(decrypt_with_key(tiny, generated_key(0)).error(), "failed to generate");
  Key broken = generated_key(0);
  broken.private_key = "not a key";
  crypto::Bytes again = original;
  EXPECT_EQ(decrypt_with_key(again, broken).error(), "failed to generate");
  EXPECT_EQ(again, original);
}

TEST(KeyAdaptersTest, AddressOfAGeneratedKey) {
  const Key& key = generated_key(0);
  const KeyAddress address = address_of(key);
  EXPECT_EQ(address.key_id, key.id);
  EXPECT_EQ(crypto::key_id(address.public_key), key.id);
  EXPECT_EQ(address.owner_name, "Alice");
  EXPECT_EQ(address.display_name, "Alice");
  EXPECT_EQ(address.email, std::optional<std::string>("alice@example.com"));
  EXPECT_EQ(address.expires_at, std::nullopt);
  EXPECT_EQ(address.description, "");
  EXPECT_TRUE(address.public_key.starts_with("-----BEGIN PUBLIC KEY-----\n"));
}

TEST(KeyAdaptersTest, AddressKeepsTheStoredIdAndExpiry) {
  Key key = generated_key(1);
  key.id = "12345";
  key.key_name = "ignored";
  key.expires_at = 99;
  const KeyAddress address = address_of(key);
  EXPECT_EQ(address.key_id, "12345");
  EXPECT_EQ(address.expires_at, std::optional<std::uint64_t>(99));
  EXPECT_EQ(address.display_name, "Bob");

  key.private_key = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
  auto failed = key_address_from_key(key);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, crypto::CryptoErrorKind::Pkcs8);
  EXPECT_EQ(failed.error().to_string(), "failed to generate");
}

TEST(KeyAdaptersTest, GeneratedKeysNameTheirOwner) {
  const Key& with_email = generated_key(0);
  EXPECT_EQ(with_email.key_name, with_email.owner_name);
  EXPECT_EQ(with_email.email, std::optional<std::string>("alice@example.com"));
  EXPECT_EQ(with_email.expires_at, std::nullopt);
  EXPECT_EQ(generated_key(1).email, std::nullopt);
  EXPECT_NE(generated_key(1).id, generated_key(2).id);
}

TEST(KeyAdaptersTest, AddressCopiesAreEqualValues) {
  const KeyAddress address = address_of(generated_key(2));
  EXPECT_EQ(KeyAddress::from_address(address), address);
  EXPECT_EQ(KeyAddress::make(address.key_id, address.public_key, address.owner_name, address.email,
                             address.display_name, address.expires_at, address.description),
            address);
}

}  // namespace
}  // namespace vq
