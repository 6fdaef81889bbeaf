#include "locked_data.hpp"

#include <cstring>
#include <limits>

#include "os_random.hpp"
#include "pem.hpp"
#include "rsa_oaep.hpp"

namespace crypto {

CryptoResult<ContentKey> draw_content_key() {
  ContentKey content_key;
  if (!vq::fill_from_os_random(content_key.key.span()) ||
      !vq::fill_from_os_random(content_key.nonce)) {
    return vq::Err{CryptoError{CryptoErrorKind::Aead, "the OS random source failed"}};
  }
  return content_key;
}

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

CryptoResult<LockingKeys> prepare_locking(const std::vector<std::string>& public_keys) {
  if (public_keys.size() > std::numeric_limits<std::uint16_t>::max()) {
    return vq::Err{CryptoError{CryptoErrorKind::Header, "more public keys than key_num can count"}};
  }
  const V2Header header{.version = kLockedDataVersion,
                        .key_num = static_cast<std::uint16_t>(public_keys.size())};
  auto content_key = draw_content_key();
  if (!content_key) {
    return vq::Err{std::move(content_key.error())};
  }
  auto wrapped = wrap_keys(public_keys, content_key->key.span());
  if (!wrapped) {
    return vq::Err{std::move(wrapped.error())};
  }
  return LockingKeys{header, std::move(*content_key), std::move(*wrapped)};
}

std::size_t v2_head_size(const LockingKeys& keys) {
  std::size_t size = kLengthFieldSize + kV2HeaderSize + kBodyFixedSize;
  for (const Bytes& one : keys.wrapped_keys) {
    size += one.size();
  }
  return size;
}

void write_v2_head(std::uint8_t* out, const LockingKeys& keys, const Tag& tag) {
  out = put_u32(out, kV2HeaderSize);
  out = put_u16(out, keys.header.version);
  out = put_u16(out, keys.header.key_num);
  out = put_bytes(out, keys.content_key.nonce);
  out = put_bytes(out, tag);
  for (const Bytes& one : keys.wrapped_keys) {
    out = put_bytes(out, one);
  }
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

}  // namespace crypto
