// One flipped bit anywhere in locked data: the data does not open and is left exactly as it was.
// The content is long, so that a flip near its end is found only at the tag after a long pass.

#include <gtest/gtest.h>

#include "crypto.hpp"
#include "support.hpp"

namespace crypto {
namespace {

using testing::error_kind;
using testing::rsa_2048;

constexpr std::size_t kContentSize = 200000;
constexpr std::size_t kBodyStart = 8;
constexpr std::size_t kCiphertextStart = 28 + 256;  // within the body

const Bytes& valid_data() {
  static const Bytes data =
      testing::locked(testing::patterned(kContentSize), {rsa_2048(0).public_key});
  return data;
}

Bytes flipped(Bytes data, std::size_t at, unsigned bit) {
  data.at(at) ^= static_cast<std::uint8_t>(1u << bit);
  return data;
}

struct BodyFlip {
  const char* region;
  std::size_t at;  // within the body
  CryptoErrorKind legacy_expected;
};

const BodyFlip kBodyFlips[] = {
    {"nonce, first byte", 0, CryptoErrorKind::Aead},
    {"nonce, last byte", 11, CryptoErrorKind::Aead},
    {"tag, first byte", 12, CryptoErrorKind::Aead},
    {"tag, last byte", 27, CryptoErrorKind::Aead},
    {"wrapped key, first byte", 28, CryptoErrorKind::Rsa},
    {"wrapped key, middle", 28 + 128, CryptoErrorKind::Rsa},
    {"wrapped key, last byte", 28 + 255, CryptoErrorKind::Rsa},
    {"ciphertext, first byte", kCiphertextStart, CryptoErrorKind::Aead},
    {"ciphertext, second chunk", kCiphertextStart + 65536 + 7, CryptoErrorKind::Aead},
    {"ciphertext, last byte", kCiphertextStart + kContentSize - 1, CryptoErrorKind::Aead},
};

TEST(Tampering, FlippedBitInTheBodyFailsToDecrypt) {
  for (const auto& flip : kBodyFlips) {
    SCOPED_TRACE(flip.region);
    const Bytes original = flipped(valid_data(), kBodyStart + flip.at, flip.at % 8);
    Bytes data = original;
    EXPECT_EQ(error_kind(decrypt(data, {rsa_2048(0).private_key})), CryptoErrorKind::Decrypt);
    EXPECT_EQ(data, original);
  }
}

TEST(Tampering, FlippedBitInVersion1DataReportsTheFailingStep) {
  const Bytes body(valid_data().begin() + kBodyStart, valid_data().end());
  for (const auto& flip : kBodyFlips) {
    SCOPED_TRACE(flip.region);
    const Bytes original = flipped(body, flip.at, flip.at % 8);
    Bytes data = original;
    EXPECT_EQ(error_kind(decrypt_legacy(data, rsa_2048(0).private_key)), flip.legacy_expected);
    EXPECT_EQ(data, original);
  }
}

TEST(Tampering, FlippedBitInTheLengthFieldOrHeaderFails) {
  const struct {
    const char* name;
    std::size_t at;
    unsigned bit;
    CryptoErrorKind expected;
  } cases[] = {
      {"header length 5: body read one byte late", 0, 0, CryptoErrorKind::Decrypt},
      {"header length beyond the end", 3, 7, CryptoErrorKind::Header},
      {"version 3", 4, 0, CryptoErrorKind::Decrypt},
      {"key_num 3", 6, 1, CryptoErrorKind::Decrypt},
      {"key_num 2049: wrapped keys past the end", 7, 3, CryptoErrorKind::Aead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes original = flipped(valid_data(), c.at, c.bit);
    Bytes data = original;
    EXPECT_EQ(error_kind(decrypt(data, {rsa_2048(0).private_key})), c.expected);
    EXPECT_EQ(data, original);
  }
}

}  // namespace
}  // namespace crypto
