#pragma once

// The bridge between the key records and the cryptography: lock for a key address, unlock with
// a stored key, and derive a stored key's shareable address.

#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "bytes.hpp"
#include "crypto.hpp"
#include "key/key.hpp"
#include "result.hpp"
#include "streaming.hpp"

namespace vq {

// Locks `content` for the address's public key alone (one wrapped key). Fails with
// "failed to generate".
Result<crypto::Bytes, std::string> encrypt_with_key_address(std::span<const std::uint8_t> content,
                                                            const KeyAddress& address);

// Unlocks with one key: its content key is looked for as find_opening does, and opens the data
// or not. Fails with "failed to generate".
Result<crypto::Bytes, std::string> decrypt_with_key(std::span<const std::uint8_t> locked,
                                                    const Key& key);

// Starts locking content that passes through in pieces for the address's public key alone; the
// locked data is what encrypt_with_key_address gives. Fails with "failed to generate".
Result<crypto::SealingStream, std::string> start_encrypt_with_key_address(
    const KeyAddress& address);

// The content key with which `key` may open locked data read where it lies: the first that its
// private key unwraps from the version-2 layout, else the one of the version-1 layout; the key
// text is read once for both. Only a full pass over the ciphertext shows whether it opens the
// data, and an honest file holds at most one content key for a given key, so a key gets one
// pass at most. Nothing when the key text is unusable, nothing unwraps, or `stop` is raised
// first. Fails (Read) only when the source cannot be read.
crypto::CryptoResult<std::optional<crypto::OpeningStream>> find_opening(
    const crypto::LockedSource& source, const Key& key, const std::stop_token& stop = {});

// The shareable address of a stored key. The stored `id` is kept as it is, never recomputed.
crypto::CryptoResult<KeyAddress> key_address_from_key(const Key& key);

}  // namespace vq
