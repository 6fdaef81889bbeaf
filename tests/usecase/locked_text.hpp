#pragma once

// Locked data made with the whole-buffer writer, for the use cases' tests.

#include <string>
#include <vector>

#include "adapters/key_adapters.hpp"
#include "crypto.hpp"
#include "support/test_keys.hpp"

namespace vq::testing {

inline std::string public_key_of(const Key& key) {
  return key_address_from_key(key).value().public_key;
}

// `text` locked for the public keys of `keys`.
inline std::string locked_for(const std::string& text, const std::vector<const Key*>& keys) {
  std::vector<std::string> public_keys;
  for (const Key* key : keys) {
    public_keys.push_back(public_key_of(*key));
  }
  const auto locked = crypto::encrypt(to_bytes(text), public_keys).value();
  return std::string(locked.begin(), locked.end());
}

}  // namespace vq::testing
