#pragma once

// The key records: one user's key pair, its shareable public form, and the maps of keys.
// Plain values; nothing is validated when a record is made.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "result.hpp"

namespace vq {

struct Key {
  std::string id;
  std::string private_key;  // PKCS#8 PEM text
  std::string owner_name;
  std::optional<std::string> email;
  std::string key_name;
  std::optional<std::uint64_t> expires_at;

  // A new key pair for `owner_name`; `key_name` is the owner name and there is no expiry.
  // Fails with "failed to generate".
  static Result<Key, std::string> generate(std::string owner_name,
                                           std::optional<std::string> email);

  bool operator==(const Key&) const = default;
};

struct KeyAddress {
  std::string key_id;
  std::string public_key;  // SubjectPublicKeyInfo PEM text
  std::string owner_name;
  std::optional<std::string> email;
  std::string display_name;
  std::optional<std::uint64_t> expires_at;
  std::string description;

  static KeyAddress make(std::string key_id, std::string public_key, std::string owner_name,
                         std::optional<std::string> email, std::string display_name,
                         std::optional<std::uint64_t> expires_at, std::string description);
  static KeyAddress from_address(KeyAddress address);

  bool operator==(const KeyAddress&) const = default;
};

using KeyMap = std::unordered_map<std::string, Key>;      // key id → key
using KeyMaps = std::unordered_map<std::string, KeyMap>;  // user id → that user's keys

}  // namespace vq
