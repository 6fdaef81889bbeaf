#include "streaming.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>

#include "openssl_error.hpp"
#include "pem.hpp"
#include "rsa_oaep.hpp"

namespace crypto {
namespace {

CryptoError aead_failure() {
  return openssl_failure(CryptoErrorKind::Aead);
}

CryptoError read_failure() {
  return CryptoError{CryptoErrorKind::Read, "the locked data cannot be read"};
}

std::uint32_t read_header_length(std::span<const std::uint8_t, kLengthFieldSize> field) {
  return std::uint32_t{field[0]} | std::uint32_t{field[1]} << 8 | std::uint32_t{field[2]} << 16 |
         std::uint32_t{field[3]} << 24;
}

bool locked_body_fits(std::uint64_t body_size, std::size_t key_size, std::size_t key_count) {
  return body_size >= kBodyFixedSize &&
         (key_count == 0 || (body_size - kBodyFixedSize) / key_count >= key_size);
}

// The content key of the wrapped key at `index`. Failure: Read, Rsa (it does not unwrap), Aead
// (not an AES-256 key).
CryptoResult<OpeningStream> unwrap(const LockedSource& source, const LockedBody& body,
                                   std::size_t index, EVP_PKEY* key) {
  Bytes wrapped(body.key_size);
  if (!source.read_at(body.wrapped_offset + std::uint64_t{body.key_size} * index, wrapped)) {
    return vq::Err{read_failure()};
  }
  auto content_key = oaep_decrypt(key, wrapped);
  if (!content_key) {
    return vq::Err{std::move(content_key.error())};
  }
  auto opening = OpeningStream::start(content_key->span(), body);
  if (!opening) {
    return vq::Err{aead_failure()};
  }
  return std::move(*opening);
}

}  // namespace

CryptoResult<SealingStream> SealingStream::start(const std::vector<std::string>& public_keys) {
  auto keys = prepare_locking(public_keys);
  if (!keys) {
    return vq::Err{std::move(keys.error())};
  }
  auto cipher = GcmCipher::start(true, keys->content_key.key.span(), keys->content_key.nonce);
  if (!cipher) {
    return vq::Err{aead_failure()};
  }
  Bytes head(v2_head_size(*keys));
  write_v2_head(head.data(), *keys, Tag{});
  return SealingStream(std::move(head), std::move(*cipher));
}

CryptoResult<void> SealingStream::seal(std::span<std::uint8_t> piece) {
  if (!cipher_.update(piece.data(), piece.data(), piece.size())) {
    return vq::Err{aead_failure()};
  }
  return {};
}

CryptoResult<Tag> SealingStream::finish() {
  Tag tag{};
  if (!cipher_.finish_sealing(tag)) {
    return vq::Err{aead_failure()};
  }
  return tag;
}

bool MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
    return false;
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return true;
}

CryptoResult<V2Layout> read_v2_layout(const LockedSource& source) {
  const std::uint64_t size = source.size();
  std::array<std::uint8_t, kLengthFieldSize> length_field{};
  if (size < kLengthFieldSize) {
    return vq::Err{CryptoError{CryptoErrorKind::Header, "shorter than the header length field"}};
  }
  if (!source.read_at(0, length_field)) {
    return vq::Err{read_failure()};
  }
  const std::uint32_t header_size = read_header_length(length_field);
  if (header_size > size - kLengthFieldSize) {
    return vq::Err{CryptoError{CryptoErrorKind::Header, "header length runs past the end"}};
  }
  // Header bytes after version and key_num are skipped unread.
  std::array<std::uint8_t, kV2HeaderSize> header_bytes{};
  const auto header_start =
      std::span(header_bytes).first(std::min<std::size_t>(header_size, kV2HeaderSize));
  if (!source.read_at(kLengthFieldSize, header_start)) {
    return vq::Err{read_failure()};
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

CryptoResult<LockedBody> parse_locked_body(const LockedSource& source, std::uint64_t offset,
                                           std::size_t key_size, std::size_t key_count) {
  const std::uint64_t size = source.size();
  if (offset > size || !locked_body_fits(size - offset, key_size, key_count)) {
    return vq::Err{CryptoError{CryptoErrorKind::Aead, "locked body too short"}};
  }
  std::array<std::uint8_t, kBodyFixedSize> fixed{};
  if (!source.read_at(offset, fixed)) {
    return vq::Err{read_failure()};
  }
  LockedBody body{};
  std::copy_n(fixed.begin(), kNonceSize, body.nonce.begin());
  std::copy_n(fixed.begin() + kNonceSize, kTagSize, body.tag.begin());
  body.wrapped_offset = offset + kBodyFixedSize;
  body.key_size = key_size;
  body.key_count = key_count;
  body.ciphertext_offset = body.wrapped_offset + std::uint64_t{key_size} * key_count;
  body.ciphertext_size = size - body.ciphertext_offset;
  return body;
}

std::optional<OpeningStream> OpeningStream::start(std::span<const std::uint8_t> content_key,
                                                  const LockedBody& body) {
  auto cipher = GcmCipher::start(false, content_key, body.nonce);
  if (!cipher) {
    return std::nullopt;
  }
  return OpeningStream(std::move(*cipher), body.tag, body.ciphertext_offset, body.ciphertext_size);
}

CryptoResult<void> OpeningStream::open(std::span<std::uint8_t> piece) {
  if (!cipher_.update(piece.data(), piece.data(), piece.size())) {
    return vq::Err{aead_failure()};
  }
  return {};
}

CryptoResult<void> OpeningStream::finish() {
  if (!cipher_.finish_opening(tag_)) {
    return vq::Err{aead_failure()};
  }
  return {};
}

CryptoResult<std::optional<OpeningStream>> first_opening(const LockedSource& source,
                                                         const LockedBody& body, EVP_PKEY* key,
                                                         const std::stop_token& stop) {
  for (std::size_t index = 0; index < body.key_count && !stop.stop_requested(); ++index) {
    auto opening = unwrap(source, body, index, key);
    if (opening) {
      return std::optional(std::move(*opening));
    }
    if (opening.error().kind == CryptoErrorKind::Read) {
      return vq::Err{std::move(opening.error())};
    }
  }
  return std::optional<OpeningStream>();
}

CryptoResult<OpeningStream> open_legacy(const LockedSource& source, EVP_PKEY* key) {
  auto body = parse_locked_body(source, 0, modulus_size(key), 1);
  if (!body) {
    return vq::Err{std::move(body.error())};
  }
  return unwrap(source, *body, 0, key);
}

CryptoResult<Bytes> open_sealed(const LockedSource& source, OpeningStream& opening) {
  Bytes plain(opening.ciphertext_size());
  if (!source.read_at(opening.ciphertext_offset(), plain)) {
    return vq::Err{read_failure()};
  }
  if (opening.open(plain) && opening.finish()) {
    return plain;
  }
  OPENSSL_cleanse(plain.data(), plain.size());
  return vq::Err{aead_failure()};
}

}  // namespace crypto
