#pragma once

// minisign signatures (Ed25519): the updater trusts an installer only when its signature file
// verifies against the configured public key.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace vq::shell::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The text of a public key file ("untrusted comment: …" and the key line), or only its key line.
Result<PublicKey, std::string> parse_public_key(std::string_view text);

struct Signature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 of the data
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over signature ‖ trusted comment
};

// The text of a signature file: untrusted comment, signature, trusted comment, global signature.
Result<Signature, std::string> parse_signature(std::string_view text);

// Checks the key id, the signature over `data` and the trusted comment's signature. Answers the
// trusted comment, which only then says what the signer wrote.
Result<std::string, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const std::uint8_t> data);

// Both in the configuration's and the feed's form: the standard Base64 of the file's text.
Result<std::string, std::string> verify_base64(std::string_view public_key_base64,
                                               std::string_view signature_base64,
                                               std::span<const std::uint8_t> data);

// Standard Base64 with padding; nothing else in the text.
Result<std::string, std::string> decode_base64(std::string_view text);

}  // namespace vq::shell::updater
