#include "crypto.hpp"
#include "pem.hpp"
#include "streaming.hpp"

namespace crypto {

CryptoResult<Bytes> decrypt(std::span<const std::uint8_t> locked,
                            const std::vector<std::string>& private_keys) {
  auto keys = parse_private_keys(private_keys);
  if (!keys) {
    return vq::Err{std::move(keys.error())};
  }
  const MemorySource source(locked);
  auto layout = read_v2_layout(source);
  if (!layout) {
    return vq::Err{std::move(layout.error())};
  }
  if (keys->empty()) {
    return vq::Err{CryptoError{CryptoErrorKind::Decrypt, "no private key given"}};
  }
  auto body = parse_locked_body(source, layout->body_offset, modulus_size(keys->front().get()),
                                layout->header.key_num);
  if (!body) {
    return vq::Err{std::move(body.error())};
  }
  for (const PkeyPtr& key : *keys) {
    auto opening = first_opening(source, *body, key.get());
    if (!opening) {
      return vq::Err{std::move(opening.error())};
    }
    if (!*opening) {
      continue;
    }
    auto plain = open_sealed(source, **opening);
    if (plain) {
      return plain;
    }
  }
  return vq::Err{CryptoError{CryptoErrorKind::Decrypt, "no private key opens the data"}};
}

CryptoResult<Bytes> decrypt_legacy(std::span<const std::uint8_t> locked,
                                   const std::string& private_key) {
  auto key = parse_private_key(private_key);
  if (!key) {
    return vq::Err{std::move(key.error())};
  }
  const MemorySource source(locked);
  auto opening = open_legacy(source, key->get());
  if (!opening) {
    return vq::Err{std::move(opening.error())};
  }
  return open_sealed(source, *opening);
}

}  // namespace crypto
