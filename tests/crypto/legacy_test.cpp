// Version-1 data: the version-2 body alone (nonce, tag, one wrapped key, ciphertext).

#include <gtest/gtest.h>

#include "crypto.hpp"
#include "support.hpp"

namespace crypto {
namespace {

using testing::error_kind;
using testing::rsa_2048;

// Version-1 data made by hand from version-2 data for one recipient: everything after the length
// field and the 4-byte header.
Bytes version_1(const Bytes& plain) {
  const Bytes data = testing::locked(plain, {rsa_2048(0).public_key});
  return Bytes(data.begin() + 8, data.end());
}

TEST(LegacyUnlocking, OpensVersion1Data) {
  for (std::size_t size : {0, 1, 100, 70000}) {
    SCOPED_TRACE(size);
    const Bytes plain = testing::patterned(size);
    Bytes data = version_1(plain);
    ASSERT_EQ(data.size(), size + 284);
    auto opened = decrypt_legacy(data, rsa_2048(0).private_key);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, plain);
  }
}

TEST(LegacyUnlocking, Version1DataFailsInDecryptAndThenOpensAsVersion1) {
  const Bytes plain = testing::to_bytes("an old file");
  const Bytes original = version_1(plain);
  Bytes data = original;
  EXPECT_FALSE(decrypt(data, {rsa_2048(0).private_key}));
  ASSERT_EQ(data, original);

  auto opened = decrypt_legacy(data, rsa_2048(0).private_key);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, plain);
}

TEST(LegacyUnlocking, FailuresReportTheFailingStep) {
  const Bytes valid = version_1(testing::patterned(100));
  std::string not_utf8 = rsa_2048(0).private_key;
  not_utf8[40] = '\xff';
  const struct {
    const char* name;
    Bytes data;
    std::string key;
    CryptoErrorKind expected;
  } cases[] = {
      {"key not UTF-8", valid, not_utf8, CryptoErrorKind::Utf8},
      {"public key given", valid, rsa_2048(0).public_key, CryptoErrorKind::Pkcs8},
      {"encrypted key given", valid, testing::encrypted_pkcs8_text(), CryptoErrorKind::Pkcs8},
      {"no bytes", {}, rsa_2048(0).private_key, CryptoErrorKind::Aead},
      {"27 bytes", Bytes(valid.begin(), valid.begin() + 27), rsa_2048(0).private_key,
       CryptoErrorKind::Aead},
      {"ends inside the wrapped key", Bytes(valid.begin(), valid.begin() + 28 + 255),
       rsa_2048(0).private_key, CryptoErrorKind::Aead},
      {"a stranger's key", valid, rsa_2048(2).private_key, CryptoErrorKind::Rsa},
      {"a key of another modulus length", valid, testing::rsa_1024().private_key,
       CryptoErrorKind::Rsa},
      {"version-2 data", testing::locked(testing::patterned(100), {rsa_2048(0).public_key}),
       rsa_2048(0).private_key, CryptoErrorKind::Rsa},
      {"ciphertext cut short", Bytes(valid.begin(), valid.end() - 1), rsa_2048(0).private_key,
       CryptoErrorKind::Aead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = c.data;
    EXPECT_EQ(error_kind(decrypt_legacy(data, c.key)), c.expected);
    EXPECT_EQ(data, c.data);
  }
}

TEST(LegacyUnlocking, TruncatedDataFailsAtEveryLength) {
  const Bytes valid = version_1(testing::patterned(40));
  for (std::size_t size = 0; size < valid.size(); ++size) {
    SCOPED_TRACE(size);
    const Bytes original(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(size));
    Bytes data = original;
    EXPECT_FALSE(decrypt_legacy(data, rsa_2048(0).private_key));
    EXPECT_EQ(data, original);
  }
}

}  // namespace
}  // namespace crypto
