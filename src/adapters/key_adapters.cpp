#include "adapters/key_adapters.hpp"

#include <utility>

#include "pem.hpp"

namespace vq {

namespace {

using MaybeOpening = crypto::CryptoResult<std::optional<crypto::OpeningStream>>;

constexpr const char* kCryptoFailure = "failed to generate";

// A read failure is the source's; any other failure means that this layout offers no content key.
MaybeOpening none_unless_unreadable(crypto::CryptoError error) {
  if (error.kind == crypto::CryptoErrorKind::Read) {
    return vq::Err{std::move(error)};
  }
  return std::optional<crypto::OpeningStream>();
}

MaybeOpening find_v2_opening(const crypto::LockedSource& source, EVP_PKEY* key,
                             const std::stop_token& stop) {
  auto layout = crypto::read_v2_layout(source);
  if (!layout) {
    return none_unless_unreadable(std::move(layout.error()));
  }
  auto body = crypto::parse_locked_body(source, layout->body_offset, crypto::modulus_size(key),
                                        layout->header.key_num);
  if (!body) {
    return none_unless_unreadable(std::move(body.error()));
  }
  return crypto::first_opening(source, *body, key, stop);
}

}  // namespace

Result<crypto::Bytes, std::string> encrypt_with_key_address(std::span<const std::uint8_t> content,
                                                            const KeyAddress& address) {
  auto locked = crypto::encrypt(content, {address.public_key});
  if (!locked) {
    return Err{locked.error().to_string()};
  }
  return std::move(*locked);
}

Result<crypto::Bytes, std::string> decrypt_with_key(std::span<const std::uint8_t> locked,
                                                    const Key& key) {
  const crypto::MemorySource source(locked);
  auto opening = find_opening(source, key);
  if (!opening || !*opening) {
    return Err{std::string(kCryptoFailure)};
  }
  auto plain = crypto::open_sealed(source, **opening);
  if (!plain) {
    return Err{plain.error().to_string()};
  }
  return std::move(*plain);
}

Result<crypto::SealingStream, std::string> start_encrypt_with_key_address(
    const KeyAddress& address) {
  auto sealing = crypto::SealingStream::start({address.public_key});
  if (!sealing) {
    return Err{sealing.error().to_string()};
  }
  return std::move(*sealing);
}

MaybeOpening find_opening(const crypto::LockedSource& source, const Key& key,
                          const std::stop_token& stop) {
  auto private_key = crypto::parse_private_key(key.private_key);
  if (!private_key) {
    return std::optional<crypto::OpeningStream>();  // opens neither layout
  }
  // Whatever makes version 2 fail before a content key unwraps, the data may still be version 1.
  auto v2 = find_v2_opening(source, private_key->get(), stop);
  if (!v2 || *v2 || stop.stop_requested()) {
    return v2;
  }
  auto legacy = crypto::open_legacy(source, private_key->get());
  if (!legacy) {
    return none_unless_unreadable(std::move(legacy.error()));
  }
  return std::optional(std::move(*legacy));
}

crypto::CryptoResult<KeyAddress> key_address_from_key(const Key& key) {
  auto public_key = crypto::public_key_from_private_key(key.private_key);
  if (!public_key) {
    return Err{std::move(public_key).error()};
  }
  return KeyAddress{
      .key_id = key.id,
      .public_key = std::move(*public_key),
      .owner_name = key.owner_name,
      .email = key.email,
      .display_name = key.owner_name,
      .expires_at = key.expires_at,
      .description = "",
  };
}

Result<Key, std::string> Key::generate(std::string owner_name, std::optional<std::string> email) {
  auto generated = crypto::generate_key(std::move(owner_name), std::move(email), std::nullopt);
  if (!generated) {
    return Err{generated.error().to_string()};
  }
  return Key{
      .id = std::move(generated->id),
      .private_key = std::move(generated->private_key),
      .owner_name = std::move(generated->owner_name),
      .email = std::move(generated->email),
      .key_name = std::move(generated->key_name),
      .expires_at = generated->expires_at,
  };
}

KeyAddress KeyAddress::make(std::string key_id, std::string public_key, std::string owner_name,
                            std::optional<std::string> email, std::string display_name,
                            std::optional<std::uint64_t> expires_at, std::string description) {
  return KeyAddress{
      .key_id = std::move(key_id),
      .public_key = std::move(public_key),
      .owner_name = std::move(owner_name),
      .email = std::move(email),
      .display_name = std::move(display_name),
      .expires_at = expires_at,
      .description = std::move(description),
  };
}

KeyAddress KeyAddress::from_address(KeyAddress address) {
  return address;
}

}  // namespace vq
