// Unlocking version-2 data: malformed data, bad key lists, and the buffer left as it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "crypto.hpp"
#include "support.hpp"

namespace crypto {
namespace {

using testing::error_kind;
using testing::rsa_2048;

const Bytes& content() {
  static const Bytes bytes = testing::patterned(100);
  return bytes;
}

// content() locked for rsa_2048(0): 4 + 4 header bytes, 28-byte nonce and tag, one 256-byte wrapped
// key, then 100 bytes of ciphertext.
const Bytes& valid_data() {
  static const Bytes data = testing::locked(content(), {rsa_2048(0).public_key});
  return data;
}

constexpr std::size_t kBodyStart = 8;

Bytes prefix(std::size_t size) {
  return Bytes(valid_data().begin(), valid_data().begin() + size);
}

Bytes with_u32(Bytes data, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    data[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  return data;
}

Bytes with_u16(Bytes data, std::size_t at, std::uint16_t value) {
  data[at] = static_cast<std::uint8_t>(value);
  data[at + 1] = static_cast<std::uint8_t>(value >> 8);
  return data;
}

struct MalformedCase {
  const char* name;
  std::function<Bytes()> data;
  CryptoErrorKind expected;
};

TEST(Unlocking, MalformedDataFailsAndIsLeftAsItWas) {
  constexpr auto kMax32 = std::numeric_limits<std::uint32_t>::max();
  const std::size_t size = valid_data().size();
  const MalformedCase cases[] = {
      {"no bytes", [] { return Bytes{}; }, CryptoErrorKind::Header},
      {"1 byte", [] { return prefix(1); }, CryptoErrorKind::Header},
      {"2 bytes", [] { return prefix(2); }, CryptoErrorKind::Header},
      {"3 bytes", [] { return prefix(3); }, CryptoErrorKind::Header},
      {"header length 5000 in 100 bytes", [] { return with_u32(Bytes(100, 0), 0, 5000); },
       CryptoErrorKind::Header},
      {"header length one past the end",
       [&] { return with_u32(valid_data(), 0, static_cast<std::uint32_t>(size - 3)); },
       CryptoErrorKind::Header},
      {"header length 2^32 - 1", [] { return with_u32(valid_data(), 0, kMax32); },
       CryptoErrorKind::Header},
      {"header length 2^32 - 4", [] { return with_u32(valid_data(), 0, kMax32 - 3); },
       CryptoErrorKind::Header},
      {"header length 0", [] { return with_u32(valid_data(), 0, 0); }, CryptoErrorKind::Header},
      {"header length 1", [] { return with_u32(valid_data(), 0, 1); }, CryptoErrorKind::Header},
      {"header length 2", [] { return with_u32(valid_data(), 0, 2); }, CryptoErrorKind::Header},
      {"header length 3", [] { return with_u32(valid_data(), 0, 3); }, CryptoErrorKind::Header},
      {"header taking all the data",
       [&] { return with_u32(valid_data(), 0, static_cast<std::uint32_t>(size - 4)); },
       CryptoErrorKind::Aead},
      {"version 1", [] { return with_u16(valid_data(), 4, 1); }, CryptoErrorKind::Decrypt},
      {"version 3", [] { return with_u16(valid_data(), 4, 3); }, CryptoErrorKind::Decrypt},
      {"version 0xffff", [] { return with_u16(valid_data(), 4, 0xffff); },
       CryptoErrorKind::Decrypt},
      {"key_num 0", [] { return with_u16(valid_data(), 6, 0); }, CryptoErrorKind::Decrypt},
      {"key_num 2 with one wrapped key", [] { return with_u16(valid_data(), 6, 2); },
       CryptoErrorKind::Aead},
      {"key_num 65535", [] { return with_u16(valid_data(), 6, 0xffff); }, CryptoErrorKind::Aead},
      {"body of 27 bytes", [] { return prefix(kBodyStart + 27); }, CryptoErrorKind::Aead},
      {"body of nonce and tag only", [] { return prefix(kBodyStart + 28); }, CryptoErrorKind::Aead},
      {"body ending inside the wrapped key", [] { return prefix(kBodyStart + 28 + 255); },
       CryptoErrorKind::Aead},
      {"ciphertext missing", [] { return prefix(kBodyStart + 28 + 256); },
       CryptoErrorKind::Decrypt},
      {"ciphertext one byte short", [&] { return prefix(size - 1); }, CryptoErrorKind::Decrypt},
      {"one byte too many",
       [] {
         Bytes data = valid_data();
         data.push_back(0);
         return data;
       },
       CryptoErrorKind::Decrypt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes original = c.data();
    Bytes data = original;
    EXPECT_EQ(error_kind(decrypt(data, {rsa_2048(0).private_key})), c.expected);
    EXPECT_EQ(data, original);
  }
}

TEST(Unlocking, ExtraHeaderBytesAreSkipped) {
  Bytes data = valid_data();
  const std::uint8_t extra[] = {0xab, 0xcd};
  data.insert(data.begin() + kBodyStart, std::begin(extra), std::end(extra));
  data = with_u32(std::move(data), 0, 6);

  auto opened = decrypt(data, {rsa_2048(0).private_key});
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, content());
}

std::string relabelled(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string with_header_line(const std::string& text, const std::string& line) {
  const auto first_line_end = text.find('\n') + 1;
  return text.substr(0, first_line_end) + line + "\n" + text.substr(first_line_end);
}

TEST(Unlocking, PrivateKeyListsThatCannotBeReadFail) {
  const std::string& good = rsa_2048(0).private_key;
  std::string not_utf8 = good;
  not_utf8[40] = '\xc0';
  const struct {
    const char* name;
    std::vector<std::string> keys;
    CryptoErrorKind expected;
  } cases[] = {
      {"no keys", {}, CryptoErrorKind::Decrypt},
      {"a stranger's key", {rsa_2048(2).private_key}, CryptoErrorKind::Decrypt},
      {"not UTF-8", {not_utf8}, CryptoErrorKind::Utf8},
      {"empty text", {""}, CryptoErrorKind::Pkcs8},
      {"not PEM", {"private key"}, CryptoErrorKind::Pkcs8},
      {"a public key", {rsa_2048(0).public_key}, CryptoErrorKind::Pkcs8},
      {"RSA PRIVATE KEY", {testing::pkcs1_private_text()}, CryptoErrorKind::Pkcs8},
      {"PKCS#1 labelled PRIVATE KEY",
       {relabelled(testing::pkcs1_private_text(), "RSA PRIVATE KEY", "PRIVATE KEY")},
       CryptoErrorKind::Pkcs8},
      {"ENCRYPTED PRIVATE KEY", {testing::encrypted_pkcs8_text()}, CryptoErrorKind::Pkcs8},
      {"PEM headers", {with_header_line(good, "Proc-Type: 4,ENCRYPTED")}, CryptoErrorKind::Pkcs8},
      {"an EC key", {testing::ec_p256().private_key}, CryptoErrorKind::Pkcs8},
      {"a good key, then a bad one", {good, "bad"}, CryptoErrorKind::Pkcs8},
      {"a bad key, then a good one", {"bad", good}, CryptoErrorKind::Pkcs8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = valid_data();
    EXPECT_EQ(error_kind(decrypt(data, c.keys)), c.expected);
    EXPECT_EQ(data, valid_data());
  }
}

TEST(Unlocking, KeysAreReadBeforeTheData) {
  Bytes data;
  EXPECT_EQ(error_kind(decrypt(data, {"not a key"})), CryptoErrorKind::Pkcs8);
}

TEST(Unlocking, TruncatedDataFailsAtEveryLength) {
  for (std::size_t size = 0; size < valid_data().size(); ++size) {
    SCOPED_TRACE(size);
    const Bytes original = prefix(size);
    Bytes data = original;
    EXPECT_FALSE(decrypt(data, {rsa_2048(0).private_key}));
    EXPECT_EQ(data, original);
  }
}

}  // namespace
}  // namespace crypto
