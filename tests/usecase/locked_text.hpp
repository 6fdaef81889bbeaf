#pragma once

// Locked data for the use cases' tests: honest files made by the whole-buffer writer, and files
// that none of their wrapped content keys opens.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "adapters/key_adapters.hpp"
#include "crypto.hpp"
#include "locked_data.hpp"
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

namespace detail {

inline void put_u16(std::string& out, std::size_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

// A content key wrapped for `key`; `seed` makes each one differ. None of them locked anything.
inline std::string stray_wrapped_key(const Key& key, std::size_t seed) {
  std::array<std::uint8_t, 32> content_key{};
  content_key[0] = static_cast<std::uint8_t>(seed + 1);
  content_key[1] = static_cast<std::uint8_t>((seed + 1) >> 8);
  const auto wrapped = crypto::wrap_key(public_key_of(key), content_key).value();
  return std::string(wrapped.begin(), wrapped.end());
}

}  // namespace detail

// Version-2 data with one wrapped key per entry of `recipients` over `content_size` bytes of
// ciphertext, which none of the wrapped content keys opens. Anyone who has the public keys can
// make such a file.
inline std::string unopenable_for(const std::vector<const Key*>& recipients,
                                  std::size_t content_size) {
  std::string locked("\x04\0\0\0\x02\0", 6);
  detail::put_u16(locked, recipients.size());
  locked += std::string(12 + 16, '\0');  // nonce and tag
  for (std::size_t i = 0; i < recipients.size(); ++i) {
    locked += detail::stray_wrapped_key(*recipients[i], i);
  }
  return locked + std::string(content_size, 'c');
}

// Data that is read as version 2 (a header long enough to hide a version-1 wrapped key) and as
// version 1, with a content key for `key` in each layout and neither opening the content.
inline std::string unopenable_in_both_layouts(const Key& key, std::size_t content_size) {
  constexpr std::size_t kHeaderSize = 280;  // the version-1 nonce, tag and wrapped key, less 4
  std::string locked;
  locked += static_cast<char>(kHeaderSize & 0xff);
  locked += static_cast<char>(kHeaderSize >> 8);
  locked += std::string(2, '\0');
  detail::put_u16(locked, 2);  // version
  detail::put_u16(locked, 1);  // key_num
  locked += std::string(28 - locked.size(), '\0');
  locked += detail::stray_wrapped_key(key, 1000);  // version 1: at 28
  locked += std::string(12 + 16, '\0');            // version 2: nonce and tag at 284
  locked += detail::stray_wrapped_key(key, 1001);
  return locked + std::string(content_size, 'c');
}

}  // namespace vq::testing
