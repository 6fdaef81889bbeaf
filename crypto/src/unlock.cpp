#include <algorithm>

#include "crypto.hpp"
#include "locked_data.hpp"
#include "pem.hpp"
#include "rsa_oaep.hpp"

namespace crypto {
namespace {

CryptoError header_failure(const char* detail) {
  return CryptoError{CryptoErrorKind::Header, detail};
}

CryptoError decrypt_failure(const char* detail) {
  return CryptoError{CryptoErrorKind::Decrypt, detail};
}

}  // namespace

CryptoResult<Bytes> decrypt(Bytes& locked, const std::vector<std::string>& private_keys) {
  auto keys = parse_private_keys(private_keys);
  if (!keys) {
    return vq::Err{std::move(keys.error())};
  }
  const std::span<const std::uint8_t> data(locked);
  if (data.size() < kLengthFieldSize) {
    return vq::Err{header_failure("shorter than the header length field")};
  }
  const std::uint32_t header_size = read_header_length(data.first<kLengthFieldSize>());
  // When H runs past the end the layout fails before it looks at these bytes.
  const auto header_start = data.subspan(kLengthFieldSize)
                                .first(std::min<std::size_t>(
                                    {header_size, kV2HeaderSize, data.size() - kLengthFieldSize}));
  auto layout = read_v2_layout(header_size, header_start, data.size());
  if (!layout) {
    return vq::Err{std::move(layout.error())};
  }
  if (keys->empty()) {
    return vq::Err{decrypt_failure("no private key given")};
  }

  const std::size_t key_size = modulus_size(keys->front().get());
  auto body =
      parse_locked_body(data.subspan(layout->body_offset), key_size, layout->header.key_num);
  if (!body) {
    return vq::Err{std::move(body.error())};
  }
  const std::size_t ciphertext_offset = data.size() - body->ciphertext.size();
  for (const PkeyPtr& key : *keys) {
    for (const auto wrapped : body->wrapped_keys) {
      auto aes_key = oaep_decrypt(key.get(), wrapped);
      if (!aes_key) {
        continue;
      }
      auto plain = open_sealed(locked, ciphertext_offset, aes_key->span(), body->nonce, body->tag);
      if (plain) {
        return plain;
      }
    }
  }
  return vq::Err{decrypt_failure("no private key opens the data")};
}

CryptoResult<Bytes> decrypt_legacy(Bytes& locked, const std::string& private_key) {
  auto key = parse_private_key(private_key);
  if (!key) {
    return vq::Err{std::move(key.error())};
  }
  auto body = parse_locked_body(locked, modulus_size(key->get()), 1);
  if (!body) {
    return vq::Err{std::move(body.error())};
  }
  auto aes_key = oaep_decrypt(key->get(), body->wrapped_keys.front());
  if (!aes_key) {
    return vq::Err{std::move(aes_key.error())};
  }
  return open_sealed(locked, locked.size() - body->ciphertext.size(), aes_key->span(), body->nonce,
                     body->tag);
}

}  // namespace crypto
