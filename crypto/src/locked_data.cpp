#include "locked_data.hpp"

#include <cstring>

#include "os_random.hpp"
#include "pem.hpp"
#include "rsa_oaep.hpp"

namespace crypto {

CryptoResult<ContentKey> draw_content_key() {
  ContentKey content_key;
  if (!fill_from_os_random(content_key.key.span()) || !fill_from_os_random(content_key.nonce)) {
    return vq::Err{CryptoError{CryptoErrorKind::Aead, "the OS random source failed"}};
  }
  return content_key;
}

CryptoResult<SealedData> seal_with_fresh_key(Bytes plain, const ContentKey& key,
                                             std::size_t room_in_front) {
  auto tag = seal_shifted(plain, room_in_front, key.key.span(), key.nonce);
  if (!tag) {
    return vq::Err{std::move(tag.error())};
  }
  return SealedData{std::move(plain), room_in_front, *tag};
}

CryptoResult<Bytes> wrap_key(std::string_view public_key, std::span<const std::uint8_t> aes_key) {
  auto key = parse_public_key(public_key);
  if (!key) {
    return vq::Err{std::move(key.error())};
  }
  return oaep_encrypt(key->get(), aes_key);
}

CryptoResult<std::vector<Bytes>> wrap_keys(const std::vector<std::string>& public_keys,
                                           std::span<const std::uint8_t> aes_key) {
  std::vector<Bytes> wrapped;
  wrapped.reserve(public_keys.size());
  for (const std::string& public_key : public_keys) {
    auto one = wrap_key(public_key, aes_key);
    if (!one) {
      return vq::Err{std::move(one.error())};
    }
    wrapped.push_back(std::move(*one));
  }
  return wrapped;
}

CryptoResult<V2Header> read_v2_header(std::span<const std::uint8_t> header) {
  if (header.size() < kV2HeaderSize) {
    return vq::Err{CryptoError{CryptoErrorKind::Header, "header shorter than 4 bytes"}};
  }
  const auto u16_at = [&](std::size_t at) {
    return static_cast<std::uint16_t>(header[at] | header[at + 1] << 8);
  };
  return V2Header{.version = u16_at(0), .key_num = u16_at(2)};
}

CryptoResult<LockedBody> parse_locked_body(std::span<const std::uint8_t> body, std::size_t key_size,
                                           std::size_t key_count) {
  const bool fits = body.size() >= kBodyFixedSize &&
                    (key_count == 0 || (body.size() - kBodyFixedSize) / key_count >= key_size);
  if (!fits) {
    return vq::Err{CryptoError{CryptoErrorKind::Aead, "locked body too short"}};
  }
  LockedBody parsed{};
  std::memcpy(parsed.nonce.data(), body.data(), kNonceSize);
  std::memcpy(parsed.tag.data(), body.data() + kNonceSize, kTagSize);
  std::size_t at = kBodyFixedSize;
  parsed.wrapped_keys.reserve(key_count);
  for (std::size_t i = 0; i < key_count; ++i, at += key_size) {
    parsed.wrapped_keys.push_back(body.subspan(at, key_size));
  }
  parsed.ciphertext = body.subspan(at);
  return parsed;
}

CryptoResult<Bytes> open_sealed(Bytes& locked, std::size_t ciphertext_offset,
                                std::span<const std::uint8_t> aes_key, const Nonce& nonce,
                                const Tag& tag) {
  if (auto opened = open_shifted(locked, ciphertext_offset, aes_key, nonce, tag); !opened) {
    return vq::Err{std::move(opened.error())};
  }
  Bytes plain = std::move(locked);
  locked.clear();
  return plain;
}

}  // namespace crypto
