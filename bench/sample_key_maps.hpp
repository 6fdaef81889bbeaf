#pragma once

// A device's key store for the benchmarks: 100 users of 10 keys each.

#include <string>
#include <string_view>

#include "key/key.hpp"

namespace vq::bench {

// A text shaped like a 2048-bit PKCS#8 private key in PEM form: 26 lines of 64 base64
// characters between the armour lines, about 1700 bytes.
inline std::string pem_like(int seed) {
  static constexpr std::string_view kBase64 =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string pem = "-----BEGIN PRIVATE KEY-----\n";
  for (int line = 0; line < 26; ++line) {
    for (int i = 0; i < 64; ++i) {
      pem += kBase64[static_cast<std::size_t>(seed * 131 + line * 17 + i * 7) % kBase64.size()];
    }
    pem += '\n';
  }
  pem += "-----END PRIVATE KEY-----\n";
  return pem;
}

inline vq::KeyMaps device_key_maps() {
  vq::KeyMaps maps;
  int seed = 0;
  for (int user = 0; user < 100; ++user) {
    vq::KeyMap& map = maps["user-" + std::to_string(user) + "-aZ3kQ9pLx2"];
    for (int k = 0; k < 10; ++k, ++seed) {
      const std::string id = std::to_string(1000000000000000000ull + 7919ull * seed);
      map.emplace(id, vq::Key{.id = id,
                              .private_key = pem_like(seed),
                              .owner_name = "Owner " + std::to_string(user),
                              .email = "owner" + std::to_string(user) + "@example.com",
                              .key_name = "Owner " + std::to_string(user),
                              .expires_at = std::nullopt});
    }
  }
  return maps;
}

}  // namespace vq::bench
