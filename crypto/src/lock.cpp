#include <cstring>
#include <limits>

#include "crypto.hpp"
#include "locked_data.hpp"

namespace crypto {
namespace {

std::uint8_t* put_u16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
  return out + 2;
}

std::uint8_t* put_u32(std::uint8_t* out, std::uint32_t value) {
  return put_u16(put_u16(out, static_cast<std::uint16_t>(value)),
                 static_cast<std::uint16_t>(value >> 16));
}

std::uint8_t* put_bytes(std::uint8_t* out, std::span<const std::uint8_t> bytes) {
  std::memcpy(out, bytes.data(), bytes.size());
  return out + bytes.size();
}

}  // namespace

CryptoResult<Bytes> encrypt(Bytes plain, const std::vector<std::string>& public_keys) {
  if (public_keys.size() > std::numeric_limits<std::uint16_t>::max()) {
    return vq::Err{CryptoError{CryptoErrorKind::Header, "more public keys than key_num can count"}};
  }
  const V2Header header{.version = kLockedDataVersion,
                        .key_num = static_cast<std::uint16_t>(public_keys.size())};

  // The keys are wrapped before the content is sealed: the room left in front of the ciphertext
  // depends on their sizes, and a bad key text then costs no pass over the content.
  auto content_key = draw_content_key();
  if (!content_key) {
    return vq::Err{std::move(content_key.error())};
  }
  auto wrapped = wrap_keys(public_keys, content_key->key.span());
  if (!wrapped) {
    return vq::Err{std::move(wrapped.error())};
  }
  std::size_t prefix = kLengthFieldSize + kV2HeaderSize + kBodyFixedSize;
  for (const Bytes& one : *wrapped) {
    prefix += one.size();
  }

  auto sealed = seal_with_fresh_key(std::move(plain), *content_key, prefix);
  if (!sealed) {
    return vq::Err{std::move(sealed.error())};
  }
  std::uint8_t* out = sealed->buffer.data();
  out = put_u32(out, kV2HeaderSize);
  out = put_u16(out, header.version);
  out = put_u16(out, header.key_num);
  out = put_bytes(out, content_key->nonce);
  out = put_bytes(out, sealed->tag);
  for (const Bytes& one : *wrapped) {
    out = put_bytes(out, one);
  }
  return std::move(sealed->buffer);
}

}  // namespace crypto
