#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bytes.hpp"
#include "key/key.hpp"

namespace vq::testing {

// Real RSA keys, generated once per test process on first use (generation is slow).
inline const Key& generated_key(int index) {
  static const Key keys[] = {
      Key::generate("Alice", std::string("alice@example.com")).value(),
      Key::generate("Bob", std::nullopt).value(),
      Key::generate("Carol", std::nullopt).value(),
  };
  return keys[index];
}

inline crypto::Bytes to_bytes(std::string_view text) {
  return crypto::Bytes(text.begin(), text.end());
}

}  // namespace vq::testing
