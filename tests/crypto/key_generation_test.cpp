// Key pairs, their texts and their ids.

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>

#include <algorithm>
#include <sstream>

#include "crypto.hpp"
#include "openssl_handles.hpp"
#include "support.hpp"

namespace crypto {
namespace {

using testing::error_kind;

const GeneratedKey& generated() {
  static const GeneratedKey key =
      generate_key("Ada Lovelace", "ada@example.org", std::nullopt).value();
  return key;
}

// Begin line, Base64 lines of exactly 64 characters but the last, end line; LF after every line.
void expect_pem_layout(const std::string& text, const std::string& label) {
  SCOPED_TRACE(label);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "-----BEGIN " + label + "-----");
  EXPECT_EQ(lines.back(), "-----END " + label + "-----");
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (i + 2 < lines.size()) {
      EXPECT_EQ(line.size(), 64u) << "line " << i;
    } else {
      EXPECT_TRUE(!line.empty() && line.size() <= 64) << "line " << i;
    }
    EXPECT_TRUE(std::all_of(line.begin(), line.end(),
                            [](char c) {
                              return std::isalnum(static_cast<unsigned char>(c)) || c == '+' ||
                                     c == '/' || c == '=';
                            }))
        << "line " << i;
  }
}

TEST(KeyGeneration, MakesAnRsa2048KeyWithExponent65537AndTwoPrimes) {
  const std::string& text = generated().private_key;
  BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  PkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  ASSERT_TRUE(key);
  EXPECT_TRUE(EVP_PKEY_is_a(key.get(), "RSA"));
  EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 2048);

  BIGNUM* exponent = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &exponent), 1);
  EXPECT_EQ(BN_get_word(exponent), 65537u);
  BN_free(exponent);

  BIGNUM* third_prime = nullptr;
  EXPECT_EQ(EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR3, &third_prime), 0);
  BN_free(third_prime);
}

TEST(KeyGeneration, PrivateKeyTextIsUnencryptedPkcs8Pem) {
  expect_pem_layout(generated().private_key, "PRIVATE KEY");
}

TEST(KeyGeneration, PublicKeyTextIs451BytesOfSubjectPublicKeyInfoPem) {
  const std::string public_key = public_key_from_private_key(generated().private_key).value();
  EXPECT_EQ(public_key.size(), 451u);
  expect_pem_layout(public_key, "PUBLIC KEY");
}

TEST(KeyGeneration, IdIsTheIdOfThePublicKeyDerivedAgainFromThePrivateKey) {
  const std::string first = public_key_from_private_key(generated().private_key).value();
  const std::string second = public_key_from_private_key(generated().private_key).value();
  EXPECT_EQ(first, second);
  EXPECT_EQ(generated().id, key_id(first));
}

TEST(KeyGeneration, IdIsDecimalWithoutLeadingZero) {
  const std::string& id = generated().id;
  ASSERT_FALSE(id.empty());
  EXPECT_LE(id.size(), 20u);
  EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }));
  EXPECT_TRUE(id == "0" || id.front() != '0');
}

TEST(KeyGeneration, KeepsTheOwnerFields) {
  EXPECT_EQ(generated().owner_name, "Ada Lovelace");
  EXPECT_EQ(generated().key_name, "Ada Lovelace");
  EXPECT_EQ(generated().email, "ada@example.org");
  EXPECT_EQ(generated().expires_at, std::nullopt);

  const GeneratedKey other = generate_key("Bob", std::nullopt, 1700000000).value();
  EXPECT_EQ(other.owner_name, "Bob");
  EXPECT_EQ(other.key_name, "Bob");
  EXPECT_EQ(other.email, std::nullopt);
  EXPECT_EQ(other.expires_at, 1700000000u);
}

TEST(KeyGeneration, TwoCallsGiveDifferentKeys) {
  const GeneratedKey again = generate_key("Ada Lovelace", "ada@example.org", std::nullopt).value();
  EXPECT_NE(again.private_key, generated().private_key);
  EXPECT_NE(again.id, generated().id);
}

TEST(KeyGeneration, GeneratedKeyLocksAndUnlocks) {
  const std::string public_key = public_key_from_private_key(generated().private_key).value();
  const Bytes plain = testing::to_bytes("fresh key");
  Bytes data = testing::locked(plain, {public_key});
  EXPECT_EQ(decrypt(data, {generated().private_key}).value(), plain);
}

TEST(PublicKeyFromPrivateKey, FailsForTextsThatAreNotPrivateKeys) {
  std::string not_utf8 = generated().private_key;
  not_utf8[30] = '\x80';
  const struct {
    const char* name;
    std::string text;
    CryptoErrorKind expected;
  } cases[] = {
      {"not UTF-8", not_utf8, CryptoErrorKind::Utf8},
      {"a public key", testing::rsa_2048(0).public_key, CryptoErrorKind::Pkcs8},
      {"RSA PRIVATE KEY", testing::pkcs1_private_text(), CryptoErrorKind::Pkcs8},
      {"empty", "", CryptoErrorKind::Pkcs8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_kind(public_key_from_private_key(c.text)), c.expected);
  }
}

TEST(KeyId, IsSipHash13OfTheTextAndAnFFByteInDecimal) {
  const struct {
    std::string text;
    const char* id;
  } cases[] = {
      {"abc", "17224545590736200989"},
      {"", "3476900567878811119"},
      {"a", "8186225505942432243"},
      {"abcdefg", "2492161047327640297"},           // 8 bytes with the 0xFF
      {"abcdefghijklmno", "4540019386538082409"},   // 16
      {"abcdefghijklmnop", "3640388692721774702"},  // 17
      {"-----BEGIN PUBLIC KEY-----", "5627414618193924633"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(key_id(c.text), c.id) << '"' << c.text << '"';
  }
}

TEST(KeyId, CoversEveryByteOfALongText) {
  std::string text;
  for (int i = 0; i < 451; ++i) {
    text.push_back(static_cast<char>(i % 256));
  }
  EXPECT_EQ(key_id(text), "8553416464097274688");
}

}  // namespace
}  // namespace crypto
