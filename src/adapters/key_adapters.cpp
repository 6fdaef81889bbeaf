#include "adapters/key_adapters.hpp"

#include <utility>

namespace vq {

Result<crypto::Bytes, std::string> encrypt_with_key_address(crypto::Bytes content,
                                                            const KeyAddress& address) {
  auto locked = crypto::encrypt(std::move(content), {address.public_key});
  if (!locked) {
    return Err{locked.error().to_string()};
  }
  return std::move(*locked);
}

Result<crypto::Bytes, std::string> decrypt_with_key(crypto::Bytes& locked, const Key& key) {
  if (auto plain = crypto::decrypt(locked, {key.private_key})) {
    return std::move(*plain);
  }
  // Whatever made version 2 fail, the data may still be version 1; only the second error counts.
  auto plain = crypto::decrypt_legacy(locked, key.private_key);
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

KeyOpenings::KeyOpenings(const crypto::LockedSource& source, const Key& key)
    : source_(source), private_key_(key.private_key) {
  // Whatever makes version 2 fail before a key is tried, the data may still be version 1.
  if (auto v2 = crypto::V2Openings::start(source, {private_key_})) {
    v2_.emplace(std::move(*v2));
  }
}

std::optional<crypto::OpeningStream> KeyOpenings::next() {
  if (v2_) {
    if (auto opening = v2_->next()) {
      return opening;
    }
    v2_.reset();
  }
  if (!legacy_tried_) {
    legacy_tried_ = true;
    if (auto opening = crypto::open_legacy_stream(source_, private_key_)) {
      return std::move(*opening);
    }
  }
  return std::nullopt;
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
