// Locking with public-key texts that cannot be used.

#include <gtest/gtest.h>

#include "crypto.hpp"
#include "support.hpp"

namespace crypto {
namespace {

using testing::error_kind;
using testing::rsa_2048;

TEST(LockingKeyErrors, TheFirstUnusableKeyEndsTheLocking) {
  const std::string& good = rsa_2048(0).public_key;
  std::string not_utf8 = good;
  not_utf8[50] = '\xed';
  const std::string private_as_public = rsa_2048(0).private_key;
  const struct {
    const char* name;
    std::vector<std::string> keys;
    CryptoErrorKind expected;
  } cases[] = {
      {"not UTF-8", {not_utf8}, CryptoErrorKind::Utf8},
      {"a PRIVATE KEY text", {private_as_public}, CryptoErrorKind::Spki},
      {"RSA PUBLIC KEY", {testing::pkcs1_public_text()}, CryptoErrorKind::Spki},
      {"an EC key", {testing::ec_p256().public_key}, CryptoErrorKind::Spki},
      {"empty text", {""}, CryptoErrorKind::Spki},
      {"not PEM", {"public key"}, CryptoErrorKind::Spki},
      {"too small for OAEP", {testing::rsa_512().public_key}, CryptoErrorKind::Rsa},
      {"a good key, then a bad one", {good, private_as_public}, CryptoErrorKind::Spki},
      {"wrapping fails before a later key is read",
       {testing::rsa_512().public_key, private_as_public},
       CryptoErrorKind::Rsa},
      {"not UTF-8 before not a public key", {not_utf8, private_as_public}, CryptoErrorKind::Utf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_kind(encrypt(testing::to_bytes("content"), c.keys)), c.expected);
  }
}

}  // namespace
}  // namespace crypto
