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

std::uint32_t read_header_length(std::span<const std::uint8_t, kLengthFieldSize> field) {
  return std::uint32_t{field[0]} | std::uint32_t{field[1]} << 8 | std::uint32_t{field[2]} << 16 |
         std::uint32_t{field[3]} << 24;
}

CryptoResult<V2Layout> read_v2_layout(std::uint32_t header_size,
                                      std::span<const std::uint8_t> header_start,
                                      std::uint64_t total_size) {
  if (total_size < kLengthFieldSize || header_size > total_size - kLengthFieldSize) {
    return vq::Err{CryptoError{CryptoErrorKind::Header, "header length runs past the end"}};
  }
  auto header = read_v2_header(header_start);
  if (!header) {
    return vq::Err{std::move(header.error())};
  }
  if (header->version != kLockedDataVersion) {
    return vq::Err{CryptoError{CryptoErrorKind::Decrypt, "unknown version"}};
  }
  return V2Layout{*header, kLengthFieldSize + std::uint64_t{header_size}};
}

bool locked_body_fits(std::uint64_t body_size, std::size_t key_size, std::size_t key_count) {
  return body_size >= kBodyFixedSize &&
         (key_count == 0 || (body_size - kBodyFixedSize) / key_count >= key_size);
}

CryptoResult<LockedBody> parse_locked_body(std::span<const std::uint8_t> body, std::size_t key_size,
                                           std::size_t key_count) {
  if (!locked_body_fits(body.size(), key_size, key_count)) {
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
