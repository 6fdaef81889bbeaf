// Locking and unlocking: round trips, the layout written and recipients.

#include <gtest/gtest.h>

#include <thread>

#include "crypto.hpp"
#include "support.hpp"

namespace crypto {
namespace {

using testing::error_kind;
using testing::locked;
using testing::patterned;
using testing::rsa_1024;
using testing::rsa_2048;

constexpr std::size_t kOneKeyOverhead = 292;

const testing::KeyPair& key_a() {
  return rsa_2048(0);
}
const testing::KeyPair& key_b() {
  return rsa_2048(1);
}
const testing::KeyPair& key_c() {
  return rsa_2048(2);
}

// Sizes around the block size, the prefix length (292) and 64 KiB.
class RoundTrip : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RoundTrip, UnlocksToTheSameBytes) {
  const Bytes plain = patterned(GetParam());
  Bytes data = locked(plain, {key_a().public_key});
  ASSERT_EQ(data.size(), plain.size() + kOneKeyOverhead);

  auto opened = decrypt(data, {key_a().private_key});
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, plain);
}

INSTANTIATE_TEST_SUITE_P(ContentSizes, RoundTrip,
                         ::testing::Values(0, 1, 15, 16, 17, 291, 292, 293, 584, 65535, 65536,
                                           65536 + 292, 65536 + 293, 3 * 65536 - 1, 1000003));

TEST(Locking, EmptyContentGives292BytesStartingWithTheHeader) {
  Bytes data = locked({}, {key_a().public_key});
  ASSERT_EQ(data.size(), 292u);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 8), Bytes({4, 0, 0, 0, 2, 0, 1, 0}));

  auto opened = decrypt(data, {key_a().private_key});
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());
}

TEST(Locking, TwoLockingsOfTheSameBytesDifferAndBothOpen) {
  const Bytes plain = testing::to_bytes("the same content");
  Bytes first = locked(plain, {key_a().public_key});
  Bytes second = locked(plain, {key_a().public_key});
  EXPECT_NE(first, second);
  // Fresh nonce every time, not only a fresh key.
  EXPECT_NE(Bytes(first.begin() + 8, first.begin() + 20),
            Bytes(second.begin() + 8, second.begin() + 20));

  EXPECT_EQ(decrypt(first, {key_a().private_key}).value(), plain);
  EXPECT_EQ(decrypt(second, {key_a().private_key}).value(), plain);
}

TEST(Locking, DataForTwoRecipientsOpensWithEitherKey) {
  const Bytes plain = patterned(1000);
  const Bytes data = locked(plain, {key_a().public_key, key_b().public_key});
  ASSERT_EQ(data.size(), plain.size() + 36 + 2 * 256);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 8), Bytes({4, 0, 0, 0, 2, 0, 2, 0}));

  const struct {
    const char* name;
    std::vector<std::string> private_keys;
    std::optional<CryptoErrorKind> expected;
  } cases[] = {
      {"A alone", {key_a().private_key}, std::nullopt},
      {"B alone", {key_b().private_key}, std::nullopt},
      {"B then A", {key_b().private_key, key_a().private_key}, std::nullopt},
      {"a stranger then A", {key_c().private_key, key_a().private_key}, std::nullopt},
      {"a stranger alone", {key_c().private_key}, CryptoErrorKind::Decrypt},
      {"no key", {}, CryptoErrorKind::Decrypt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes copy = data;
    auto opened = decrypt(copy, c.private_keys);
    EXPECT_EQ(error_kind(opened), c.expected);
    if (opened) {
      EXPECT_EQ(*opened, plain);
    } else {
      EXPECT_EQ(copy, data);
    }
  }
}

TEST(Locking, WrappedKeysFollowTheOrderOfThePublicKeys) {
  Bytes data = locked(testing::to_bytes("ordered"), {key_a().public_key, key_b().public_key});
  data[36 + 100] ^= 0x01;  // inside the first wrapped key

  Bytes copy = data;
  EXPECT_EQ(error_kind(decrypt(copy, {key_a().private_key})), CryptoErrorKind::Decrypt);
  EXPECT_TRUE(decrypt(data, {key_b().private_key}));
}

TEST(Locking, KeyOfAnotherModulusLengthWrapsAndOpensItsOwnData) {
  const Bytes plain = testing::to_bytes("smaller key");
  Bytes data = locked(plain, {rsa_1024().public_key});
  ASSERT_EQ(data.size(), plain.size() + 36 + 128);
  EXPECT_EQ(decrypt(data, {rsa_1024().private_key}).value(), plain);
}

TEST(Locking, RecipientsWithModuliOfDifferentLengthsCannotOpen) {
  // Every wrapped key is sliced at the first private key's modulus length.
  const Bytes data = locked(patterned(1000), {key_a().public_key, rsa_1024().public_key});
  for (const auto* pair : {&key_a(), &rsa_1024()}) {
    Bytes copy = data;
    EXPECT_EQ(error_kind(decrypt(copy, {pair->private_key})), CryptoErrorKind::Decrypt);
    EXPECT_EQ(copy, data);
  }
}

TEST(Locking, NoPublicKeysGivesDataThatNoKeyOpens) {
  const Bytes plain = testing::to_bytes("for nobody");
  Bytes data = locked(plain, {});
  ASSERT_EQ(data.size(), plain.size() + 36);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 8), Bytes({4, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(error_kind(decrypt(data, {key_a().private_key})), CryptoErrorKind::Decrypt);
}

TEST(Locking, MorePublicKeysThanTheKeyCountHoldsFail) {
  const std::vector<std::string> keys(65536, key_a().public_key);
  EXPECT_EQ(error_kind(encrypt(testing::to_bytes("x"), keys)), CryptoErrorKind::Header);
}

TEST(Locking, ThreadsLockAndUnlockAtTheSameTime) {
  const Bytes plain = patterned(100000);
  std::vector<std::thread> threads;
  std::vector<int> opened(4, 0);
  for (std::size_t t = 0; t < opened.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        auto data = encrypt(plain, {key_a().public_key, key_b().public_key});
        if (!data) {
          continue;
        }
        auto back = decrypt(*data, {key_b().private_key});
        if (back && *back == plain) {
          ++opened[t];
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(opened, std::vector<int>(4, 5));
}

TEST(CryptoError, EveryKindReadsFailedToGenerate) {
  for (auto kind : {CryptoErrorKind::Rsa, CryptoErrorKind::Pkcs8, CryptoErrorKind::Spki,
                    CryptoErrorKind::Utf8, CryptoErrorKind::Aead, CryptoErrorKind::Decrypt,
                    CryptoErrorKind::Header, CryptoErrorKind::Read}) {
    EXPECT_EQ((CryptoError{kind, "detail"}.to_string()), "failed to generate") << kind;
  }
}

}  // namespace
}  // namespace crypto
