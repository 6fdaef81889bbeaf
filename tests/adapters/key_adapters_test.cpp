#include "adapters/key_adapters.hpp"

#include <gtest/gtest.h>

#include <span>
#include <stop_token>

#include "crypto.hpp"
#include "streaming.hpp"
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

// Locked data in memory that raises a stop at its read numbered `stop_at`, from 0, as a window that
// closes meanwhile would, and counts its reads.
class StoppingSource final : public crypto::LockedSource {
 public:
  StoppingSource(std::span<const std::uint8_t> bytes, int stop_at)
      : memory_(bytes), stop_at_(stop_at) {}
  std::uint64_t size() const override { return memory_.size(); }
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (reads_++ == stop_at_) {
      stop_.request_stop();
    }
    return memory_.read_at(offset, out);
  }
  std::stop_token token() const { return stop_.get_token(); }
  int reads() const { return reads_; }

 private:
  crypto::MemorySource memory_;
  int stop_at_;
  mutable int reads_ = 0;
  mutable std::stop_source stop_;
};

// A stop raised while a wrapped key is read ends the search before the next trial: no later
// wrapped key is read, not even the one that the key opens, and the version-1 layout is not tried.
TEST(KeyAdaptersTest, AStopEndsTheKeySearchBeforeTheNextTrial) {
  const Key& key = generated_key(0);
  const auto locked = crypto::encrypt(
      to_bytes("content"), {address_of(generated_key(1)).public_key,
                            address_of(generated_key(2)).public_key, address_of(key).public_key});
  ASSERT_TRUE(locked);
  const StoppingSource unstopped(*locked, -1);
  const auto found = find_opening(unstopped, key, unstopped.token());
  ASSERT_TRUE(found && *found);
  const int first_trial = unstopped.reads() - 3;  // the reads before it find the layout
  for (const int trial : {0, 1}) {
    SCOPED_TRACE(trial);
    const StoppingSource source(*locked, first_trial + trial);
    const auto opening = find_opening(source, key, source.token());
    ASSERT_TRUE(opening);
    EXPECT_FALSE(*opening);
    EXPECT_EQ(source.reads(), first_trial + trial + 1);
  }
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
