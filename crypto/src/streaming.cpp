#include "streaming.hpp"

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

CryptoError short_body() {
  return CryptoError{CryptoErrorKind::Aead, "locked body too short"};
}

// The nonce and the tag at the start of a body.
bool read_nonce_and_tag(const LockedSource& source, std::uint64_t body_offset, Nonce& nonce,
                        Tag& tag) {
  std::array<std::uint8_t, kBodyFixedSize> fixed{};
  if (!source.read_at(body_offset, fixed)) {
    return false;
  }
  std::copy_n(fixed.begin(), kNonceSize, nonce.begin());
  std::copy_n(fixed.begin() + kNonceSize, kTagSize, tag.begin());
  return true;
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

CryptoResult<V2Openings> V2Openings::start(const LockedSource& source,
                                           const std::vector<std::string>& private_keys) {
  auto keys = parse_private_keys(private_keys);
  if (!keys) {
    return vq::Err{std::move(keys.error())};
  }
  const std::uint64_t size = source.size();
  std::array<std::uint8_t, kLengthFieldSize> length_field{};
  if (size < kLengthFieldSize || !source.read_at(0, length_field)) {
    return vq::Err{CryptoError{CryptoErrorKind::Header, "shorter than the header length field"}};
  }
  const std::uint32_t header_size = read_header_length(length_field);
  std::array<std::uint8_t, kV2HeaderSize> header_bytes{};
  const auto header_start =
      std::span(header_bytes)
          .first(std::min<std::uint64_t>({header_size, kV2HeaderSize, size - kLengthFieldSize}));
  if (!source.read_at(kLengthFieldSize, header_start)) {
    return vq::Err{CryptoError{CryptoErrorKind::Header, "header cannot be read"}};
  }
  auto layout = read_v2_layout(header_size, header_start, size);
  if (!layout) {
    return vq::Err{std::move(layout.error())};
  }
  if (keys->empty()) {
    return vq::Err{CryptoError{CryptoErrorKind::Decrypt, "no private key given"}};
  }
  const std::size_t key_size = modulus_size(keys->front().get());
  const std::size_t key_count = layout->header.key_num;
  if (!locked_body_fits(size - layout->body_offset, key_size, key_count)) {
    return vq::Err{short_body()};
  }
  V2Openings openings(source, std::move(*keys), layout->body_offset, key_size, key_count);
  if (!read_nonce_and_tag(source, layout->body_offset, openings.nonce_, openings.tag_)) {
    return vq::Err{short_body()};
  }
  return openings;
}

V2Openings::V2Openings(const LockedSource& source, std::vector<PkeyPtr> keys,
                       std::uint64_t body_offset, std::size_t key_size, std::size_t key_count)
    : source_(&source),
      keys_(std::move(keys)),
      wrapped_offset_(body_offset + kBodyFixedSize),
      key_size_(key_size),
      key_count_(key_count),
      ciphertext_offset_(wrapped_offset_ + std::uint64_t{key_size} * key_count) {}

std::optional<OpeningStream> V2Openings::next() {
  Bytes wrapped(key_size_);
  for (; next_key_ < keys_.size(); ++next_key_, next_wrapped_ = 0) {
    while (next_wrapped_ < key_count_) {
      const std::uint64_t at = wrapped_offset_ + std::uint64_t{key_size_} * next_wrapped_++;
      // A wrapped key that cannot be read is one that does not unwrap.
      if (!source_->read_at(at, wrapped)) {
        continue;
      }
      auto content_key = oaep_decrypt(keys_[next_key_].get(), wrapped);
      if (!content_key) {
        continue;
      }
      // A key that unwraps to anything but 32 bytes opens nothing, as in `decrypt`.
      auto cipher = GcmCipher::start(false, content_key->span(), nonce_);
      if (!cipher) {
        continue;
      }
      return OpeningStream(std::move(*cipher), tag_, ciphertext_offset_,
                           source_->size() - ciphertext_offset_);
    }
  }
  return std::nullopt;
}

CryptoResult<OpeningStream> open_legacy_stream(const LockedSource& source,
                                               const std::string& private_key) {
  auto key = parse_private_key(private_key);
  if (!key) {
    return vq::Err{std::move(key.error())};
  }
  const std::size_t key_size = modulus_size(key->get());
  const std::uint64_t size = source.size();
  Nonce nonce{};
  Tag tag{};
  if (!locked_body_fits(size, key_size, 1) || !read_nonce_and_tag(source, 0, nonce, tag)) {
    return vq::Err{short_body()};
  }
  Bytes wrapped(key_size);
  if (!source.read_at(kBodyFixedSize, wrapped)) {
    return vq::Err{short_body()};
  }
  auto content_key = oaep_decrypt(key->get(), wrapped);
  if (!content_key) {
    return vq::Err{std::move(content_key.error())};
  }
  auto cipher = GcmCipher::start(false, content_key->span(), nonce);
  if (!cipher) {
    return vq::Err{aead_failure()};
  }
  const std::uint64_t ciphertext_offset = kBodyFixedSize + std::uint64_t{key_size};
  return OpeningStream(std::move(*cipher), tag, ciphertext_offset, size - ciphertext_offset);
}

}  // namespace crypto
