#pragma once

// The bridge between the key records and the cryptography: lock for a key address, unlock with
// a stored key, and derive a stored key's shareable address.

#include <optional>
#include <string>

#include "bytes.hpp"
#include "crypto.hpp"
#include "key/key.hpp"
#include "result.hpp"
#include "streaming.hpp"

namespace vq {

// Locks `content` for the address's public key alone (one wrapped key). The content buffer is
// taken over, so a caller that moves it in keeps no second copy. Fails with "failed to generate".
Result<crypto::Bytes, std::string> encrypt_with_key_address(crypto::Bytes content,
                                                            const KeyAddress& address);

// Unlocks with one key, as version 2 first and then as version 1. On success the plain bytes
// come back in `locked`'s allocation and `locked` is left empty; on failure `locked` is as it
// was, ready for the next key. Fails with "failed to generate".
Result<crypto::Bytes, std::string> decrypt_with_key(crypto::Bytes& locked, const Key& key);

// Starts locking content that passes through in pieces for the address's public key alone; the
// locked data is what encrypt_with_key_address gives. Fails with "failed to generate".
Result<crypto::SealingStream, std::string> start_encrypt_with_key_address(
    const KeyAddress& address);

// The ways one key may open locked data read where it lies, in the order decrypt_with_key tries
// them: the content keys that the key unwraps from the version-2 layout, then the one of the
// version-1 layout. Only a full pass over the ciphertext shows whether one opens the data.
// `source` and `key` must outlive it.
class KeyOpenings {
 public:
  KeyOpenings(const crypto::LockedSource& source, const Key& key);

  // The next one, or nothing when both layouts are done.
  std::optional<crypto::OpeningStream> next();

 private:
  const crypto::LockedSource& source_;
  const std::string& private_key_;
  std::optional<crypto::V2Openings> v2_;
  bool legacy_tried_ = false;
};

// The shareable address of a stored key. The stored `id` is kept as it is, never recomputed.
crypto::CryptoResult<KeyAddress> key_address_from_key(const Key& key);

}  // namespace vq
