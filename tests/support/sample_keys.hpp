#pragma once

#include <string>

#include "key/key.hpp"

namespace vq::testing {

// A key record with a PEM-shaped private key; its contents are never used as a real key.
inline Key sample_key(const std::string& id, const std::string& owner = "owner") {
  return Key{
      .id = id,
      .private_key = "-----BEGIN PRIVATE KEY-----\nMII" + id + "\n-----END PRIVATE KEY-----\n",
      .owner_name = owner,
      .email = std::nullopt,
      .key_name = owner,
      .expires_at = std::nullopt,
  };
}

}  // namespace vq::testing
