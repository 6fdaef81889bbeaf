// Verifying installer signatures against keys and signatures made by minisign.

#include "shell/updater/minisign.hpp"

#include <gtest/gtest.h>

#include "minisign_fixture.hpp"

namespace vq::shell::updater {
namespace {

using testing::base64;

class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testing::have_minisign()) {
      return;
    }
    folder_ = new testing::TempFolder();
    trusted_ = new testing::MinisignKey(*folder_, "trusted");
    other_ = new testing::MinisignKey(*folder_, "other");
    testing::write_text(*folder_ / "installer", installer_text());
  }
  static void TearDownTestSuite() {
    delete trusted_;
    delete other_;
    delete folder_;
  }
  void SetUp() override {
    if (folder_ == nullptr) {
      GTEST_SKIP() << "minisign is not installed";
    }
  }

  static std::string installer_text() { return "#!/bin/sh\necho installing velquist 1.1.5\n"; }
  static std::vector<std::uint8_t> installer_bytes() {
    const std::string text = installer_text();
    return {text.begin(), text.end()};
  }
  static std::string installer() { return *folder_ / "installer"; }

  // Replaces line `index` (0-based) of a signature file's text.
  static std::string with_line(const std::string& text, std::size_t index,
                               const std::string& line) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      const auto end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    lines.at(index) = line;
    std::string joined;
    for (const auto& l : lines) {
      joined += l + "\n";
    }
    return joined;
  }

  static std::string line_of(const std::string& text, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
      start = text.find('\n', start) + 1;
    }
    return text.substr(start, text.find('\n', start) - start);
  }

  // The signature file with one byte of its decoded signature line changed.
  static std::string flip_signature_byte(const std::string& signature_file, std::size_t at) {
    std::string raw = *decode_base64(line_of(signature_file, 1));
    raw[at] = static_cast<char>(raw[at] ^ 0x01);
    return with_line(signature_file, 1, base64(raw));
  }

  static testing::TempFolder* folder_;
  static testing::MinisignKey* trusted_;
  static testing::MinisignKey* other_;
};

testing::TempFolder* Minisign::folder_ = nullptr;
testing::MinisignKey* Minisign::trusted_ = nullptr;
testing::MinisignKey* Minisign::other_ = nullptr;

TEST_F(Minisign, VerifiesOnlyWhatTheTrustedKeySigned) {
  const std::string prehashed = trusted_->sign(installer(), "timestamp:1 file:installer");
  const std::string legacy = trusted_->sign(installer(), "timestamp:1 file:installer", true);
  const std::string foreign = other_->sign(installer(), "timestamp:1 file:installer");
  ASSERT_NE(prehashed.find("\nRU"), std::string::npos) << "ED signatures start with RU";
  ASSERT_NE(legacy.find("\nRW"), std::string::npos) << "Ed signatures start with RW";

  // The other key's signature under the trusted key's id: the id check passes, the math not.
  std::string foreign_raw = *decode_base64(line_of(foreign, 1));
  foreign_raw.replace(2, 8, decode_base64(line_of(prehashed, 1))->substr(2, 8));
  const std::string foreign_under_trusted_id = with_line(foreign, 1, base64(foreign_raw));

  std::vector<std::uint8_t> tampered = installer_bytes();
  tampered[12] ^= 0x20;

  const struct {
    const char* name;
    std::string signature_base64;
    std::vector<std::uint8_t> data;
    std::optional<std::string> error;
  } cases[] = {
      {"prehashed signature", base64(prehashed), installer_bytes(), std::nullopt},
      {"legacy signature", base64(legacy), installer_bytes(), std::nullopt},
      {"another key", base64(foreign), installer_bytes(),
       "the signature was made with another key"},
      {"another key under the trusted id", base64(foreign_under_trusted_id), installer_bytes(),
       "the signature does not match the data"},
      {"wrong key id", base64(flip_signature_byte(prehashed, 5)), installer_bytes(),
       "the signature was made with another key"},
      {"tampered byte", base64(prehashed), tampered, "the signature does not match the data"},
      {"tampered byte, legacy", base64(legacy), tampered, "the signature does not match the data"},
      {"flipped signature bit", base64(flip_signature_byte(prehashed, 40)), installer_bytes(),
       "the signature does not match the data"},
      {"changed trusted comment",
       base64(with_line(prehashed, 2, "trusted comment: timestamp:2 file:installer")),
       installer_bytes(), "the trusted comment's signature does not verify"},
      {"global signature of another signature", base64(with_line(prehashed, 3, line_of(legacy, 3))),
       installer_bytes(), "the trusted comment's signature does not verify"},
      {"no trusted comment lines", base64(prehashed.substr(0, prehashed.find("trusted comment: "))),
       installer_bytes(), "the signature is not a minisign signature file"},
      {"garbled signature line", base64(with_line(prehashed, 1, "RU!!notbase64")),
       installer_bytes(), "the signature line is not a minisign Ed25519 signature"},
      {"unknown algorithm", base64(with_line(prehashed, 1, base64("Xx" + std::string(72, 'a')))),
       installer_bytes(), "the signature line is not a minisign Ed25519 signature"},
      {"signature not in Base64", prehashed, installer_bytes(),
       "the signature is not valid Base64"},
      {"missing signature", "", installer_bytes(),
       "the signature is not a minisign signature file"},
  };
  for (const auto& c : cases) {
    auto verified = verify_base64(trusted_->public_key_base64(), c.signature_base64, c.data);
    if (!c.error) {
      ASSERT_TRUE(verified) << c.name << ": " << verified.error();
      EXPECT_EQ(*verified, "timestamp:1 file:installer") << c.name << ": the trusted comment";
    } else {
      ASSERT_FALSE(verified) << c.name;
      EXPECT_EQ(verified.error(), *c.error) << c.name;
    }
  }
}

TEST_F(Minisign, PublicKeyForms) {
  auto from_file = parse_public_key(*decode_base64(trusted_->public_key_base64()));
  ASSERT_TRUE(from_file) << from_file.error();
  const std::string file_text = *decode_base64(trusted_->public_key_base64());
  const std::string key_line = file_text.substr(file_text.find('\n') + 1);
  auto from_line = parse_public_key(key_line);
  ASSERT_TRUE(from_line) << from_line.error();
  EXPECT_EQ(from_file->key_id, from_line->key_id);
  EXPECT_EQ(from_file->key, from_line->key);

  EXPECT_EQ(
      verify_base64("%%%", base64(trusted_->sign(installer(), "t")), installer_bytes()).error(),
      "the public key is not valid Base64");
  EXPECT_EQ(parse_public_key("untrusted comment: x\n").error(), "the public key has no key line");
  EXPECT_EQ(parse_public_key("untrusted comment: x\nRWQ=\n").error(),
            "the public key is not a minisign Ed25519 key");
}

}  // namespace
}  // namespace vq::shell::updater
