#pragma once

// The bridge between the key records and the cryptography: lock for a key address, unlock with
// a stored key, and derive a stored key's shareable address.

#include "bytes.hpp"
#include "crypto.hpp"
#include "key/key.hpp"
#include "result.hpp"

namespace vq {

// Locks `content` for the address's public key alone (one wrapped key). The content buffer is
// taken over, so a caller that moves it in keeps no second copy. Fails with "failed to generate".
Result<crypto::Bytes, std::string> encrypt_with_key_address(crypto::Bytes content,
                                                            const KeyAddress& address);

// Unlocks with one key, as version 2 first and then as version 1. On success the plain bytes
// come back in `locked`'s allocation and `locked` is left empty; on failure `locked` is as it
// was, ready for the next key. Fails with "failed to generate".
Result<crypto::Bytes, std::string> decrypt_with_key(crypto::Bytes& locked, const Key& key);

// The shareable address of a stored key. The stored `id` is kept as it is, never recomputed.
crypto::CryptoResult<KeyAddress> key_address_from_key(const Key& key);

}  // namespace vq
