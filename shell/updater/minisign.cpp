#include "shell/updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vq::shell::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return lines;
}

Result<std::vector<std::uint8_t>, std::string> decode_bytes(std::string_view text) {
  auto decoded = decode_base64(text);
  if (!decoded) {
    return Err{std::move(decoded).error()};
  }
  return std::vector<std::uint8_t>(decoded->begin(), decoded->end());
}

}  // namespace

Result<std::string, std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) {
    return Err{std::string("the signature library cannot start")};
  }
  std::string decoded(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                        text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return Err{std::string("not valid Base64")};
  }
  decoded.resize(length);
  return decoded;
}

Result<PublicKey, std::string> parse_public_key(std::string_view text) {
  const auto lines = lines_of(text);
  auto line = lines.begin();
  if (line != lines.end() && line->starts_with(kUntrustedPrefix)) {
    ++line;
  }
  if (line == lines.end()) {
    return Err{std::string("the public key has no key line")};
  }
  auto bytes = decode_bytes(*line);
  if (!bytes || bytes->size() != 2 + 8 + 32 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return Err{std::string("the public key is not a minisign Ed25519 key")};
  }
  PublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

Result<Signature, std::string> parse_signature(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return Err{std::string("the signature is not a minisign signature file")};
  }
  auto bytes = decode_bytes(lines[1]);
  if (!bytes || bytes->size() != 2 + 8 + 64 || (*bytes)[0] != 'E' ||
      ((*bytes)[1] != 'd' && (*bytes)[1] != 'D')) {
    return Err{std::string("the signature line is not a minisign Ed25519 signature")};
  }
  auto global = decode_bytes(lines[3]);
  if (!global || global->size() != 64) {
    return Err{std::string("the trusted comment's signature is malformed")};
  }
  Signature signature;
  signature.prehashed = (*bytes)[1] == 'D';
  std::copy_n(bytes->begin() + 2, 8, signature.key_id.begin());
  std::copy_n(bytes->begin() + 10, 64, signature.signature.begin());
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::copy_n(global->begin(), 64, signature.global_signature.begin());
  return signature;
}

Result<std::string, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const std::uint8_t> data) {
  if (!sodium_ready()) {
    return Err{std::string("the signature library cannot start")};
  }
  if (key.key_id != signature.key_id) {
    return Err{std::string("the signature was made with another key")};
  }
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  std::span<const std::uint8_t> signed_bytes = data;
  if (signature.prehashed) {
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    signed_bytes = digest;
  }
  if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes.data(),
                                  signed_bytes.size(), key.key.data()) != 0) {
    return Err{std::string("the signature does not match the data")};
  }
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return Err{std::string("the trusted comment's signature does not verify")};
  }
  return signature.trusted_comment;
}

Result<std::string, std::string> verify_base64(std::string_view public_key_base64,
                                               std::string_view signature_base64,
                                               std::span<const std::uint8_t> data) {
  auto key_text = decode_base64(public_key_base64);
  if (!key_text) {
    return Err{"the public key is " + key_text.error()};
  }
  auto key = parse_public_key(*key_text);
  if (!key) {
    return Err{std::move(key).error()};
  }
  auto signature_text = decode_base64(signature_base64);
  if (!signature_text) {
    return Err{"the signature is " + signature_text.error()};
  }
  auto signature = parse_signature(*signature_text);
  if (!signature) {
    return Err{std::move(signature).error()};
  }
  return verify(*key, *signature, data);
}

}  // namespace vq::shell::updater
